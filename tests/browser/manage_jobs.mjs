// The management page at size on a phone: the list a page at a time, older
// pages on demand, a ticket number, held jobs alone, a held job arriving
// without a reload; the storage figures, removing old pictures and the
// backup download. Screenshots of these parts go to ARTIFACT_DIR.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { mkdirSync, readFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, ADMIN_PASSWORD, launch, phoneContext, run, assertNoSidewaysScroll } from './lib.mjs';

const PICTURE = 'data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAIAAAACCAIAAAD91JpzAAAAEElEQVR4nGP4z8AARAwQCgAf7gP9i18U1AAAAABJRU5ErkJggg==';
const ARTIFACT_DIR = process.env.ARTIFACT_DIR ?? path.join(PROGRAM_DIR, 'artifacts');
mkdirSync(ARTIFACT_DIR, { recursive: true });

function sql(statements) {
  return execFileSync('sqlite3', [path.join(PROGRAM_DIR, 'db', 'printer.db')], { input: statements, encoding: 'utf8' }).trim();
}

// 120 jobs, ticket numbers 1..120, every tenth held; the printed ones of
// 1..40 made 60 days ago.
let rows = 'begin;';
for (let n = 1; n <= 120; n++) {
  const age = n <= 40 ? "datetime('now','-60 days')" : "datetime('now')";
  rows += `insert into printer(number,width,height,img,status,create_time) values(${n},50,80,'${PICTURE}',${n % 10 === 0 ? 0 : 1},${age});`;
}
sql(rows + "update tab_mode set mode=0; update number set num=120; commit;");

const browser = await launch();
try {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  const jobs = page.locator('.jobs .job');
  const rowMarkup = () => jobs.evaluateAll((els) => els.map((li) => li.outerHTML));
  let renderedRows = [];
  const numbers = () => page.locator('.jobs .job .job-number').evaluateAll((els) => els.map((e) => Number(e.firstChild.textContent.trim().slice(1))));

  await run('log in: the newest 50 jobs, newest first, and the number waiting', async () => {
    await page.goto(`${BASE_URL}/login`);
    await page.fill('input[name=name]', 'admin');
    await page.fill('input[name=password]', ADMIN_PASSWORD);
    await page.click('button[type=submit]');
    await page.waitForURL(`${BASE_URL}/manage`);
    assert.equal(await jobs.count(), 50);
    const shown = await numbers();
    assert.equal(shown[0], 120);
    assert.equal(shown[49], 71);
    assert.equal(await page.locator('#waiting-count').textContent(), '12');
    renderedRows = await rowMarkup();
    await assertNoSidewaysScroll(page);
    await page.locator('.job-tools').screenshot({ path: path.join(ARTIFACT_DIR, 'manage-job-tools.png') });
  });

  await run('older jobs on demand, to the first one', async () => {
    await page.click('#older');
    await page.waitForFunction(() => document.querySelectorAll('.jobs .job').length === 100);
    await page.click('#older');
    await page.waitForFunction(() => document.querySelectorAll('.jobs .job').length === 120);
    assert.equal((await numbers()).at(-1), 1);
    assert.equal(await page.locator('#older').isHidden(), true);
  });

  await run('a ticket number found, then all again', async () => {
    await page.fill('#find-number', '77');
    await page.click('#find-form button[type=submit]');
    await page.waitForFunction(() => document.querySelectorAll('.jobs .job').length === 1);
    assert.deepEqual(await numbers(), [77]);
    await page.fill('#find-number', '999');
    await page.click('#find-form button[type=submit]');
    await page.locator('.jobs .empty').waitFor();
    await page.click('#show-all');
    await page.waitForFunction(() => document.querySelectorAll('.jobs .job').length === 50);
    // The rows the script made from /manage/jobs are the ones the page came with.
    assert.deepEqual(await rowMarkup(), renderedRows);
  });

  await run('held jobs alone', async () => {
    await page.check('#held-only');
    await page.waitForFunction(() => document.querySelectorAll('.jobs .job').length === 12);
    assert.deepEqual(await numbers(), [120, 110, 100, 90, 80, 70, 60, 50, 40, 30, 20, 10]);
  });

  await run('a held job posted by a phone appears within 2 s, the count with it', async () => {
    await page.check('#sound-on');
    assert.equal(await page.evaluate(() => localStorage.getItem('corvanta.manage.sound')), '1');
    const posted = await page.request.post(`${BASE_URL}/photo/print`, { form: { width: '60', height: '90', image: PICTURE } });
    const ticket = posted.headers()['x-ticket-number'];
    assert.ok(ticket);
    const started = Date.now();
    await page.locator('.jobs .job').first().filter({ hasText: `#${ticket} ` }).waitFor({ timeout: 2000 });
    assert.ok(Date.now() - started < 2000);
    assert.equal(await page.locator('#waiting-count').textContent(), '13');
    assert.equal(await jobs.count(), 13);
    await page.screenshot({ path: path.join(ARTIFACT_DIR, 'manage-held-arrival.png') });
  });

  await run('storage: size and free space, old pictures removed, the list shows them removed', async () => {
    await page.click('#views a[data-view=storage]');
    await page.locator('#db-size').filter({ hasText: /MB|GB/ }).waitFor();
    assert.match(await page.locator('#free-space').textContent(), /MB|GB/);
    await page.fill('#remove-form input[name=days]', '30');
    await page.click('#remove-form button[type=submit]');
    await page.click('#ask-ok');
    await page.waitForFunction(() => document.getElementById('remove-progress').dataset.phase === 'done', null, { timeout: 30000 });
    // Printed jobs of 1..40: 36; the held ones keep their pictures.
    assert.equal(sql("select count(*) from printer where img=''"), '36');
    assert.equal(sql("select count(*) from printer where status=0 and img<>''"), '13');
    assert.equal(sql('select count(*) from printer'), '121');
    await page.locator('.storage').screenshot({ path: path.join(ARTIFACT_DIR, 'manage-storage.png') });
    await page.click('#views a[data-view=jobs]');
    await page.uncheck('#held-only');
    await page.fill('#find-number', '39');
    await page.click('#find-form button[type=submit]');
    await page.waitForFunction(() => [...document.querySelectorAll('.jobs .job')].map((li) => li.dataset.number).join() === '39');
    await page.locator('.jobs .job .no-picture').waitFor();
    assert.equal(await page.locator('.jobs .job .thumb').count(), 0);
    assert.equal(await page.locator('.jobs .job button.confirm').isHidden(), true);
    await page.locator('.jobs .job').screenshot({ path: path.join(ARTIFACT_DIR, 'manage-picture-removed.png') });
    await assertNoSidewaysScroll(page);
  });

  await run('a backup downloads as an SQLite database', async () => {
    await page.click('#views a[data-view=storage]');
    const [download] = await Promise.all([page.waitForEvent('download'), page.click('#backup-form button[type=submit]')]);
    const file = path.join(ARTIFACT_DIR, 'backup.db');
    assert.match(download.suggestedFilename(), /^corvanta-backup-\d{4}-\d\d-\d\d_\d\d-\d\d-\d\d\.db$/);
    await download.saveAs(file);
    assert.equal(readFileSync(file).subarray(0, 15).toString(), 'SQLite format 3');
    assert.equal(execFileSync('sqlite3', [file, 'select count(*) from printer'], { encoding: 'utf8' }).trim(), '121');
  });
} finally {
  await browser.close();
}
