// The administrator on a phone: log in, see a held job with its picture,
// print it, switch the print mode, change the password and log out.
import assert from 'node:assert/strict';
import { existsSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, ADMIN_PASSWORD, launch, phoneContext, run, assertNoSidewaysScroll } from './lib.mjs';

// A 2 x 2 red PNG, as a print page would post it.
const PICTURE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==';

function printedPages() {
  const jobs = path.join(PROGRAM_DIR, 'photo', 'printed', 'jobs.jsonl');
  return existsSync(jobs) ? readFileSync(jobs, 'utf8').trim().split('\n').filter(Boolean).length : 0;
}

const browser = await launch();
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  // The answers the page gives, in English (language 1).
  const OWNER = {
    modeSaved: 'Print mode saved.',
    printedNow: 'Printed.',
    pwdWrongOld: 'The old password is wrong.',
    pwdChanged: 'Password changed. Log-ins on other devices have ended.',
  };
  // Anything the pages' security policy blocks shows as a console error.
  const blocked = [];
  page.on('console', (msg) => {
    if (msg.type() === 'error' && /Content Security Policy/i.test(msg.text())) blocked.push(msg.text());
  });

  await run('the gate sends a stranger to the log-in page with its message', async () => {
    await page.goto(`${BASE_URL}/manage`);
    assert.equal(new URL(page.url()).pathname, '/login');
    await page.locator('.message.info').waitFor();
    assert.equal(await page.locator('.message.info').textContent(), '请登录');
    // The page's texts are in its markup.
    assert.equal(await page.locator('h1').textContent(), 'Log in');
    await assertNoSidewaysScroll(page);
  });

  await run('a wrong password is refused, the right one opens the management page', async () => {
    await page.fill('input[name=name]', 'admin');
    await page.fill('input[name=password]', 'wrong');
    await page.click('button[type=submit]');
    assert.equal(await page.locator('.message.message').textContent(), '用户名或密码错误!');
    await page.fill('input[name=name]', 'admin');
    await page.fill('input[name=password]', ADMIN_PASSWORD);
    await page.click('button[type=submit]');
    await page.waitForURL(`${BASE_URL}/manage`);
    await assertNoSidewaysScroll(page);
  });

  await run('hold for confirmation, then a held job shows with its picture', async () => {
    await page.click('[data-mode="0"]');
    await page.locator('#mode-result').filter({ hasText: OWNER.modeSaved }).waitFor();
    const held = await page.request.post(`${BASE_URL}/photo/print`, { form: { width: '50', height: '80', image: PICTURE } });
    assert.equal(await held.text(), '{"ret": 0, "info": "success"}');
    await page.reload();
    const job = page.locator('.job').first();
    await job.waitFor();
    assert.match(await job.locator('.size').textContent(), /50 × 80 mm/);
    await job.locator('img').evaluate((img) => img.decode());
    assert.equal(await job.locator('img').evaluate((img) => img.naturalWidth), 2);
  });

  await run('printing the held job', async () => {
    const before = printedPages();
    const job = page.locator('.job').first();
    await job.locator('button.confirm').click();
    await page.waitForFunction(() => document.querySelector('.job .job-state').dataset.printed === '1');
    assert.equal(printedPages(), before + 1);
    assert.equal(await job.locator('.result').textContent(), OWNER.printedNow);
  });

  await run('the mode switches back to print at once', async () => {
    await page.click('[data-mode="1"]');
    await page.waitForFunction(() => !document.querySelector('[data-mode="1"]').classList.contains('secondary'));
    const mode = await page.request.post(`${BASE_URL}/manage/print_mode`);
    assert.equal(await mode.text(), '1');
  });

  await run('a wrong old password is reported, a right one changes it', async () => {
    await page.click('#views a[data-view=password]');
    await page.fill('input[name=old_pwd]', 'not it');
    await page.fill('input[name=new_pwd]', 'new "pass" 1');
    await page.fill('input[name=repeat_pwd]', 'new "pass" 1');
    await page.click('#pwd-form button[type=submit]');
    await page.locator('#pwd-result.error').filter({ hasText: OWNER.pwdWrongOld }).waitFor();
    await page.fill('input[name=old_pwd]', ADMIN_PASSWORD);
    await page.fill('input[name=new_pwd]', 'new "pass" 1');
    await page.fill('input[name=repeat_pwd]', 'new "pass" 1');
    await page.click('#pwd-form button[type=submit]');
    await page.locator('#pwd-result.ok').filter({ hasText: OWNER.pwdChanged }).waitFor();
  });

  await run('log out, and the new password logs in again', async () => {
    // The password change ended this session; logging out takes it to the log-in page either way.
    await page.goto(`${BASE_URL}/logout`);
    assert.equal(new URL(page.url()).pathname, '/login');
    await page.fill('input[name=name]', 'admin');
    await page.fill('input[name=password]', 'new "pass" 1');
    await page.click('button[type=submit]');
    await page.waitForURL(`${BASE_URL}/manage`);
  });

  await run('the pages keep to their security policy', async () => {
    assert.deepEqual(blocked, []);
  });
} finally {
  await browser.close();
}
