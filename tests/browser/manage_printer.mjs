// The management page's printer box and today's event lines on a phone, and
// the customer's page when the printer is not ready.
import assert from 'node:assert/strict';
import { existsSync, readdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, ADMIN_PASSWORD, launch, phoneContext, run, assertNoSidewaysScroll, screenshot } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 1);
const TEXTS = {
  1: { printer: 'Printer', ready: 'Ready', events: "Today's events" },
};
const T = TEXTS[LANG_INDEX];
// The print pages are in the shop's language (English here), whatever the phone's.
const NOT_READY_EN = 'The printer is not ready. Please ask the staff.';

const browser = await launch();
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const errors = [];
  page.on('pageerror', (e) => errors.push(e));

  await run('a visit is an event line, kept in the day\'s file', async () => {
    await page.request.get(`${BASE_URL}/photo/phone`);
    const logs = path.join(PROGRAM_DIR, 'db', 'logs');
    assert.ok(existsSync(logs), 'no logs folder beside the database');
    const files = readdirSync(logs);
    assert.equal(files.length, 1);
    assert.match(files[0], /^\d{4}-\d{2}-\d{2}\.log$/);
    assert.match(readFileSync(path.join(logs, files[0]), 'utf8'), /\/photo\/phone被访问，来源:127\.0\.0\.1 {3}\d{4}-\d{2}-\d{2} {2}\d{2}:\d{2}:\d{2}\n/);
  });

  await run('the management page shows the printer and today\'s lines', async () => {
    await page.goto(`${BASE_URL}/login`);
    await page.fill('input[name=name]', 'admin');
    await page.fill('input[name=password]', ADMIN_PASSWORD);
    await page.click('button[type=submit]');
    await page.waitForURL(`${BASE_URL}/manage`);
    await page.click('#views a[data-view=printer]');
    const box = page.locator('#printer-box');
    assert.equal(await box.locator('h2').textContent(), T.printer);
    await page.waitForFunction(() => document.getElementById('printer-name').textContent !== '…');
    assert.equal(await page.textContent('#printer-name'), 'Simulated printer');
    assert.equal(await page.textContent('#printer-state'), T.ready);
    assert.equal(await page.isHidden('#printer-failure'), true);

    const events = page.locator('#events-box');
    assert.equal(await events.locator('h2').textContent(), T.events);
    await events.locator('#event-lines li').first().waitFor();
    assert.match(await events.locator('#event-lines li').first().textContent(), /^\/photo\/phone被访问，来源:127\.0\.0\.1/);
    await assertNoSidewaysScroll(page);
    await screenshot(page, 'manage-printer-box', box);
    await screenshot(page, 'manage-events', events);
  });

  await run('a new event line shows without a reload', async () => {
    const before = await page.locator('#event-lines li').count();
    await page.request.get(`${BASE_URL}/photo/phone`);
    await page.waitForFunction((n) => document.querySelectorAll('#event-lines li').length > n, before, { timeout: 15000 });
  });

  await run('a print the printer failed sends the customer to the staff, in the shop\'s language', async () => {
    const customer = await phoneContext(browser, 'pt-BR');
    const p = await customer.newPage();
    // The service's own answer to such a print (tested through the service
    // itself): the generic 500 with the printer named as the failure.
    await p.route('**/photo/print', (route) => route.fulfill({
      status: 500, headers: { 'Content-Type': 'text/html; charset=utf-8', 'X-Print-Failure': 'printer' },
      body: '<!doctype html>\n<title>500 Internal Server Error</title>\n<h1>500 Internal Server Error</h1>\n',
    }));
    await p.goto(`${BASE_URL}/photo/print_other`);
    await p.selectOption('#sel-size', { index: 1 });
    await p.fill('#in-text', 'Olá');
    await p.click('#btn-submit');
    await p.locator('#feedback.error').waitFor();
    assert.equal(await p.textContent('#feedback'), NOT_READY_EN);
    await assertNoSidewaysScroll(p);
    await screenshot(p, 'print-printer-not-ready', p.locator('#submit-box'));
    await customer.close();
  });

  await run('no script errors', async () => {
    assert.deepEqual(errors, []);
  });
} finally {
  await browser.close();
}
