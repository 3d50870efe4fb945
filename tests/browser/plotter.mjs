// The plotter page in the service's language: a file that is not a plotter
// file is refused with the service's message, a plotter file goes up and
// reaches the cutter (a pseudo-terminal made by socat) whole.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, launch, phoneContext, run } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 2);
const TEXTS = {
  2: { title: 'Subir un archivo PLT', submit: 'Subir y cortar', done: 'Enviado al plóter', lang: 'es' },
};
const T = TEXTS[LANG_INDEX];
const REFUSED = '格式错误，请上传plt格式文件';  // the service's answer, shown as it is
const CUT = 'IN;PU0,0;\r\nPD400,400;\r\nPU;\r\n';

// A cutter: what is written to the port at `link` lands in the file `out`.
async function cutter(link, out) {
  const socat = spawn('socat', ['-u', `pty,raw,echo=0,link=${link}`, `create:${out}`], { stdio: 'ignore' });
  for (let i = 0; i < 100 && !existsSync(link); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(link), 'socat made no pseudo-terminal');
  return socat;
}

const browser = await launch();
const port = path.join(PROGRAM_DIR, 'cutter');
const received = path.join(PROGRAM_DIR, 'cutter.out');
const socat = await cutter(port, received);
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));

  await run('the page speaks the service\'s language', async () => {
    await page.goto(`${BASE_URL}/plt/upload`);
    assert.equal(await page.textContent('h1'), T.title);
    assert.equal(await page.title(), T.title);
    assert.equal(await page.textContent('#submit'), T.submit);
    assert.equal(await page.getAttribute('html', 'lang'), T.lang);
  });

  const send = async (name, content) => {
    await page.selectOption('#com', '');
    await page.fill('#com-other', port);
    await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });
    await page.click('#submit');
  };

  await run('a file that is not a plotter file is refused with the service\'s message', async () => {
    await send('cut.txt', CUT);
    await page.locator('#message:not([hidden])').waitFor();
    assert.equal(await page.textContent('#message'), REFUSED);
    assert.equal(await page.getAttribute('#message', 'class'), 'message error');
    assert.equal(await page.isDisabled('#submit'), false);
  });

  await run('a plotter file goes up and is sent whole', async () => {
    await send('cut.plt', CUT);
    await page.waitForFunction((done) => document.getElementById('message').textContent === done, T.done,
      { timeout: 20000 });
    assert.equal(await page.textContent('#upload-pct'), '100%');
    assert.equal(await page.textContent('#send-pct'), '100%');
    assert.equal(await page.getAttribute('#message', 'class'), 'message');
    const expected = CUT.replace(/\r\n/g, '');
    for (let i = 0; i < 100 && readFileSync(received, 'latin1') !== expected; i++) await new Promise((r) => setTimeout(r, 50));
    assert.equal(readFileSync(received, 'latin1'), expected);
    assert.deepEqual(errors, []);
  });

  await context.close();
} finally {
  socat.kill();
  await browser.close();
}
