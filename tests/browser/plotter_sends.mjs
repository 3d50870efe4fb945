// The plotter page's sends on a phone: a send that is under way shows after
// a reload, a second upload to its port is told the port is busy, the send
// is cancelled half way (the cutter gets a prefix of the file and nothing
// after), and a file of the plt folder is cut again with one tap.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import { existsSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, launch, phoneContext, run, assertNoSidewaysScroll, screenshot } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 1);
const TEXTS = {
  1: { busy: 'This port is sending another file: wait or cancel it', cancel: 'Cancel', cancelled: 'Send cancelled',
    again: 'Cut again', done: 'Sent to the cutter' },
};
const T = TEXTS[LANG_INDEX];
const SHOP = 'IN;PU0,0;PD50,50;PU;';
let BIG = '';
for (let i = 0; BIG.length < 400000; i++) BIG += `PD${i},${i};`;

// A cutter whose reading the test holds and lets go: socat copies the pty
// to a pipe that this process stops reading, so the send waits.
async function cutter(link) {
  const socat = spawn('socat', ['-u', `pty,raw,echo=0,link=${link}`, 'STDOUT'], { stdio: ['ignore', 'pipe', 'ignore'] });
  const chunks = [];
  socat.stdout.on('data', (c) => chunks.push(c));
  for (let i = 0; i < 100 && !existsSync(link); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(existsSync(link), 'socat made no pseudo-terminal');
  return { socat, hold: () => socat.stdout.pause(), flow: () => socat.stdout.resume(), received: () => Buffer.concat(chunks).toString('latin1') };
}

const browser = await launch();
const port = path.join(PROGRAM_DIR, 'cutter');
const device = await cutter(port);
writeFileSync(path.join(PROGRAM_DIR, 'plt', 'shop.plt'), SHOP);
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));

  const upload = async (name, content) => {
    await page.selectOption('#com', '');
    await page.fill('#com-other', port);
    await page.setInputFiles('#file', { name, mimeType: 'application/octet-stream', buffer: Buffer.from(content) });
    await page.click('#submit');
  };
  const waitFor = async (cond, what, ms = 20000) => {
    for (const end = Date.now() + ms; Date.now() < end; await new Promise((r) => setTimeout(r, 50))) if (cond()) return;
    assert.fail(`timed out: ${what}`);
  };

  await run('a send under way shows after a reload', async () => {
    device.hold();
    await page.goto(`${BASE_URL}/plt/upload`);
    await upload('big.plt', BIG);
    // The page keeps the send's token from the upload's answer: reloaded
    // before that, it could not cancel the send.
    await page.waitForFunction((key) => localStorage.getItem(key) !== null, `plt-send-token:${port}`);
    await page.reload();
    const send = page.locator('#send-list li').first();
    await send.waitFor();
    assert.match(await send.textContent(), /big\.plt/);
    assert.ok((await send.textContent()).includes(port));
    assert.equal(await send.locator('button').textContent(), T.cancel);
    // One bar for the send, with its times.
    assert.equal(await page.locator('progress:visible').count(), 1);
    await page.waitForFunction(() => /Elapsed \d+:\d\d/.test(document.querySelector('#send-list li').textContent));
    await assertNoSidewaysScroll(page);
    await screenshot(page, 'plotter-sending', page.locator('#sends'));
    // "Cut again" is off for the file being cut.
    await page.locator('#file-list li', { hasText: 'big.plt' }).locator('button.again:disabled').waitFor();
  });

  await run('an upload to the busy port is told so', async () => {
    await upload('other.plt', SHOP);
    await page.locator('#message:not([hidden])').waitFor();
    assert.equal(await page.textContent('#message'), T.busy);
    assert.equal(await page.getAttribute('#message', 'class'), 'message error');
  });

  await run('cancelled half way: a prefix of the file and nothing after', async () => {
    await page.locator('#send-list li button').click();
    device.flow();
    await page.waitForFunction(() => document.getElementById('sends').hidden, null, { timeout: 30000 });
    assert.equal(await page.textContent('#message'), T.cancelled);
    await new Promise((r) => setTimeout(r, 500));
    const got = device.received();
    assert.ok(got.length > 0 && got.length < BIG.length / 2, `received ${got.length} of ${BIG.length}`);
    assert.equal(got, BIG.slice(0, got.length));
  });

  await run('a file of the plt folder is cut again with one tap', async () => {
    const before = device.received().length;
    const shop = page.locator('#file-list li', { hasText: 'shop.plt' });
    await shop.waitFor();
    assert.equal(await page.locator('#file-list li', { hasText: 'other.plt' }).count(), 0, 'a refused upload is kept');
    await screenshot(page, 'plotter-files', page.locator('#files'));
    await shop.locator('button.again').click();
    await page.waitForFunction((done) => document.getElementById('message').textContent === done, T.done, { timeout: 20000 });
    await waitFor(() => device.received().length >= before + SHOP.length, 'the file at the cutter');
    assert.equal(device.received().slice(before), SHOP);
    assert.deepEqual(errors, []);
  });

  await context.close();
} finally {
  device.socat.kill();
  await browser.close();
}
