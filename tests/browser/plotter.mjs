// The plotter page in the service's language, on a phone and on a PC: a file
// that is not a plotter file is refused in the page's language and leaves no
// full upload bar; a plotter file goes up and reaches the cutter (a
// pseudo-terminal made by socat) whole; a file named in Chinese alone is
// kept under a name of its own, listed with its date and exact size, can be
// previewed and is cut again on the port the page names; the port and baud
// rate are remembered.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync, statSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, launch, phoneContext, desktopContext, run, assertNoSidewaysScroll,
  assertAccessible, screenshot } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 2);
const TEXTS = {
  2: { title: 'Subir un archivo PLT', submit: 'Subir y cortar', done: 'Enviado al plóter', lang: 'es',
       refused: 'Formato incorrecto: suba un archivo .plt', savedAs: 'Guardado como', again: 'Cortar de nuevo' },
};
const T = TEXTS[LANG_INDEX];
const CUT = 'IN;PU0,0;\r\nPD400,400;\r\nPU;\r\n';
const OUTLINE = 'IN;PU0,0;PD2000,0;PD2000,3000;PD0,3000;PD0,0;PU;';

// A cutter: what is written to the port at `link` lands in the file `out`.
async function cutter(link, out) {
  const socat = spawn('socat', ['-u', `pty,raw,echo=0,link=${link}`, `create:${out}`], { stdio: 'ignore' });
  for (let i = 0; i < 100 && !existsSync(link); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(link), 'socat made no pseudo-terminal');
  return socat;
}
const settle = (ms) => new Promise((r) => setTimeout(r, ms));

const browser = await launch();
for (const [device, makeContext] of [['phone', phoneContext], ['desktop', desktopContext]]) {
  const port = path.join(PROGRAM_DIR, 'cutter');  // the port the demo settings allow
  const received = path.join(PROGRAM_DIR, `cutter-${device}.out`);
  const socat = await cutter(port, received);
  const context = await makeContext(browser);
  const page = await context.newPage();
  const done = () => page.waitForFunction((text) => document.getElementById('message').textContent === text, T.done,
    { timeout: 20000 }).catch(async (e) => { throw new Error(`${e.message}; the page says: ${await page.textContent('#message')}`); });
  const send = async (name, content) => {
    await page.selectOption('#com', '');
    await page.fill('#com-other', port);
    await page.selectOption('#boderate', '9600');
    await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });
    await page.click('#submit');
  };
  try {
    await run(`the page speaks the service's language (${device})`, async () => {
      await page.goto(`${BASE_URL}/plt/upload`);
      assert.equal(await page.textContent('h1'), T.title);
      assert.equal(await page.title(), T.title);
      assert.equal(await page.textContent('#submit'), T.submit);
      assert.equal(await page.getAttribute('html', 'lang'), T.lang);
      await assertAccessible(page);
      await screenshot(page, `plotter-${device}-1-start`);
    });

    await run(`a file that is not a plotter file is refused in the page's language (${device})`, async () => {
      await send('cut.txt', CUT);
      await page.locator('#message:not([hidden])').waitFor();
      assert.equal(await page.textContent('#message'), T.refused);
      assert.equal(await page.getAttribute('#message', 'class'), 'message error');
      assert.equal(await page.isDisabled('#submit'), false);
      assert.equal(await page.textContent('#upload-pct'), '0%');
      await screenshot(page, `plotter-${device}-2-refused`);
    });

    await run(`a plotter file goes up and is sent whole (${device})`, async () => {
      await send('cut.plt', CUT);
      await done();
      assert.equal(await page.textContent('#upload-pct'), '100%');
      assert.equal(await page.getAttribute('#message', 'class'), 'message');
      const expected = CUT.replace(/\r\n/g, '');
      for (let i = 0; i < 100 && readFileSync(received, 'latin1') !== expected; i++) await settle(50);
      assert.equal(readFileSync(received, 'latin1'), expected);
    });

    await run(`a file named in Chinese alone keeps a name, is listed, previewed and cut again (${device})`, async () => {
      const before = readFileSync(received, 'latin1').length;
      const saved = page.waitForResponse((r) => new URL(r.url()).pathname === '/plt/upload');
      await send('背膜.plt', OUTLINE);
      const name = (await saved).headers()['x-saved-name'];
      assert.match(name, /^\d{8}-\d{6}(-\d+)?\.plt$/);
      await done();
      for (let i = 0; i < 100 && readFileSync(received, 'latin1').length < before + OUTLINE.length; i++) await settle(50);
      assert.equal(readFileSync(received, 'latin1').slice(before), OUTLINE);

      // The list: its date and its exact size in bytes, and "cut again" on the chosen port.
      const item = page.locator('#file-list li', { hasText: name });
      await item.waitFor();
      const size = statSync(path.join(PROGRAM_DIR, 'plt', 'uploaded', name)).size;
      assert.ok((await item.locator('small').textContent()).includes(`${size} B`), await item.textContent());
      assert.match(await item.locator('small').textContent(), /\d/);
      assert.equal(await item.locator('button.again').textContent(), `${T.again} (${port})`);

      await item.locator('button', { hasText: /^(?!Cortar)/ }).click();
      await page.waitForFunction(() => document.getElementById('preview-img').naturalWidth > 0);
      assert.ok(await page.isVisible('#preview-img'));
      await assertAccessible(page, 'the plotter page with a preview');
      await screenshot(page, `plotter-${device}-3-chinese-name-preview`);
      if (device === 'phone') await assertNoSidewaysScroll(page);

      // Port and baud rate stay on the phone for the next visit.
      await page.reload();
      assert.equal(await page.inputValue('#com-other'), port);
      assert.equal(await page.inputValue('#boderate'), '9600');

      const again = page.locator('#file-list li', { hasText: name }).locator('button.again');
      await again.click();
      await done();
      for (let i = 0; i < 100 && readFileSync(received, 'latin1').length < before + 2 * OUTLINE.length; i++) await settle(50);
      assert.equal(readFileSync(received, 'latin1').slice(before + OUTLINE.length), OUTLINE);
    });
  } finally {
    await context.close();
    socat.kill();
  }
}
await browser.close();
