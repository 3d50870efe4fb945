// The owner's path at size, at 1280 x 800 and on a 360 x 800 phone: 120
// jobs with designs of about 470 KB each; the header's state, the sections
// one at a time, the first load's bytes, confirming (also with the printer
// stopped), printing again and removing a held job after a question, old
// pictures removed after a question that counts them, and the password
// change with its checks and busy state. axe-core on every view; a
// screenshot of every step in ARTIFACT_DIR.
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import { existsSync, readFileSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';
import { deflateSync, crc32 } from 'node:zlib';
import { BASE_URL, PROGRAM_DIR, ADMIN_PASSWORD, ARTIFACT_DIR, launch, phoneContext, run, assertNoSidewaysScroll, screenshot } from './lib.mjs';

const LANG = Number(process.env.LANG_INDEX ?? 1);
const AXE_SOURCE = readFileSync(createRequire(import.meta.url).resolve('axe-core/axe.min.js'), 'utf8');
const NEW_PASSWORD = 'counter-2027';

// The page's texts, as the program rendered them into the page (read once logged in).
let T = {};
const readTexts = async (page) => {
  const all = JSON.parse(await page.locator('#texts').textContent());
  T = { ...all.manage, ...all.manage_jobs, ...all.manage_storage, ...all.manage_printer };
};
const fill = (text, values) => text.replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));

function sql(statements) {
  return execFileSync('sqlite3', [path.join(PROGRAM_DIR, 'db', 'printer.db')], { input: statements, encoding: 'utf8', maxBuffer: 1 << 28 }).trim();
}

function printedPages() {
  const jobs = path.join(PROGRAM_DIR, 'photo', 'printed', 'jobs.jsonl');
  return existsSync(jobs) ? readFileSync(jobs, 'utf8').trim().split('\n').filter(Boolean).length : 0;
}

// A photo-like design: waves and a little noise, as a PNG.
function designPng(width, height, seed) {
  const raw = Buffer.alloc((width * 3 + 1) * height);
  let s = seed;
  const noise = () => (((s = (s * 1103515245 + 12345) & 0x7fffffff) / 0x7fffffff) - 0.5) * 4;
  const clamp = (v) => Math.max(0, Math.min(255, v));
  for (let y = 0; y < height; y++)
    for (let x = 0; x < width; x++) {
      const o = y * (width * 3 + 1) + 1 + x * 3, n = noise();
      raw[o] = clamp(128 + 100 * Math.sin(x / 37 + seed) + n);
      raw[o + 1] = clamp(128 + 100 * Math.cos(y / 53) + n);
      raw[o + 2] = clamp(((x + y + seed * 20) % 256) + n);
    }
  const chunk = (type, data) => {
    const head = Buffer.alloc(4), tail = Buffer.alloc(4), body = Buffer.concat([Buffer.from(type), data]);
    head.writeUInt32BE(data.length);
    tail.writeUInt32BE(crc32(body));
    return Buffer.concat([head, body, tail]);
  };
  const ihdr = Buffer.alloc(13);
  ihdr.writeUInt32BE(width, 0);
  ihdr.writeUInt32BE(height, 4);
  ihdr[8] = 8;
  ihdr[9] = 2;
  return Buffer.concat([Buffer.from([137, 80, 78, 71, 13, 10, 26, 10]), chunk('IHDR', ihdr), chunk('IDAT', deflateSync(raw)), chunk('IEND', Buffer.alloc(0))]);
}

// 120 jobs, ticket numbers 1..120, every tenth held; the printed ones of
// 1..40 made 60 days ago. Four designs in turn.
const designs = [1, 2, 3, 4].map((seed) => 'data:image/png;base64,' + designPng(360, 480, seed).toString('base64'));
let rows = 'begin;';
for (let n = 1; n <= 120; n++) {
  const age = n <= 40 ? "datetime('now','-60 days')" : "datetime('now')";
  rows += `insert into printer(number,width,height,img,status,create_time) values(${n},50,80,'${designs[n % 4]}',${n % 10 === 0 ? 0 : 1},${age});`;
}
sql(rows + "update tab_mode set mode=0; update number set num=120; commit;");
console.log(`# a design is ${Math.round(designs[0].length / 1024)} KB as stored`);

// No serious or critical violation on what the page shows now.
async function assertAccessible(page, what) {
  // Evaluated, not added as a script: the page's security policy refuses inline scripts.
  await page.evaluate(AXE_SOURCE);
  const found = await page.evaluate(async () => (await window.axe.run(document, { resultTypes: ['violations'] })).violations
    .filter((v) => v.impact === 'serious' || v.impact === 'critical')
    .map((v) => `${v.id} (${v.impact}): ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`));
  assert.deepEqual(found, [], `${what}: ${found.join('; ')}`);
}

async function logIn(page, password, beforeSubmit = () => {}) {
  await page.goto(`${BASE_URL}/login`);
  await page.fill('input[name=name]', 'admin');
  await page.fill('input[name=password]', password);
  beforeSubmit();
  await page.click('button[type=submit]');
  await page.waitForURL(`${BASE_URL}/manage`);
  await readTexts(page);
}

// Waits until `check()` holds (the printer writes its pages after answering).
async function until(check, what) {
  for (let i = 0; i < 100 && !check(); i++) await new Promise((r) => setTimeout(r, 50));
  assert.ok(check(), what);
}

const heldJobs = (page) => page.locator('.jobs .job').filter({ has: page.locator('.job-state:not(.printed)') });
const waiting = () => Number(sql('select count(*) from printer where status is not 1'));

async function ownerPath(browser, device) {
  const desktop = device === 'desktop';
  const context = desktop
    ? await browser.newContext({ viewport: { width: 1280, height: 800 } })
    : await phoneContext(browser);
  const page = await context.newPage();
  if (!desktop) await page.setViewportSize({ width: 360, height: 800 });
  const errors = [];
  page.on('pageerror', (e) => errors.push(e.message));
  // A part of the page, or what the screen shows (null): a step as it is seen.
  const shot = (step, locator) => {
    const name = `owner-${device}-${LANG}-${step}`;
    if (locator || !ARTIFACT_DIR) return screenshot(page, name, locator);
    return page.screenshot({ path: path.join(ARTIFACT_DIR, `${name}.png`) });
  };
  const cdp = await context.newCDPSession(page);
  await cdp.send('Network.enable');
  // A first load: nothing from the browser's cache (the log-in page shares the scripts).
  await cdp.send('Network.setCacheDisabled', { cacheDisabled: true });
  let bytes = 0, imageBytes = 0;
  const images = new Set();
  cdp.on('Network.responseReceived', (e) => { if (e.type === 'Image') images.add(e.requestId); });
  cdp.on('Network.loadingFinished', (e) => {
    bytes += e.encodedDataLength;
    if (images.has(e.requestId)) imageBytes += e.encodedDataLength;
  });

  await run(`${device}: the header tells what waits and the printer's state, the list comes first`, async () => {
    // What the log-in page took is not counted: from its answer on, it is /manage's first load.
    await logIn(page, desktop ? ADMIN_PASSWORD : NEW_PASSWORD, () => { bytes = 0; imageBytes = 0; });
    await page.locator('#head-printer').filter({ hasText: T.idle }).waitFor();
    await shot('1-jobs', null);
    const n = waiting();
    assert.equal(await page.locator('#waiting-count').textContent(), String(n));
    await page.locator('#head-printer').filter({ hasText: T.idle }).waitFor();
    const title = await page.title();
    assert.ok(title.includes(fill(T.titleWaiting, { n })) && title.includes(T.idle), title);
    for (const v of ['printer', 'storage', 'password']) assert.equal(await page.locator(`#view-${v}`).isHidden(), true, v);
    const first = await page.locator('.jobs .job').first().boundingBox();
    const bar = await page.locator('.state-bar').boundingBox();
    assert.ok(first.y < (desktop ? 200 : 600), `first job at ${first.y} px`);
    assert.ok(bar.height < (desktop ? 90 : 160), `header ${bar.height} px high`);
    if (!desktop) await assertNoSidewaysScroll(page);
    await assertAccessible(page, 'jobs');
  });

  await run(`${device}: the first load with 50 jobs, every thumbnail loaded`, async () => {
    // Every row brought into view, so that each lazy thumbnail loads.
    for (const li of await page.locator('.jobs .job').all()) await li.scrollIntoViewIfNeeded();
    await page.waitForFunction(() => [...document.querySelectorAll('.jobs img')].every((i) => i.complete && i.naturalWidth > 0));
    assert.equal(await page.locator('.jobs img').count(), 50);
    const kb = bytes / 1024;
    console.log(`# ${device}: first load of /manage with 50 jobs (the log-in's answer, the page, its scripts, styles and 50 thumbnails): ${kb.toFixed(1)} KB over the wire, of which thumbnails ${(imageBytes / 1024).toFixed(1)} KB`);
    assert.ok(kb < 200, `${kb} KB`);
    await page.evaluate(() => window.scrollTo(0, 0));
    await cdp.send('Network.setCacheDisabled', { cacheDisabled: false });
  });

  await run(`${device}: a held job confirmed, the answer beside its button`, async () => {
    const before = printedPages(), n = waiting();
    const job = heldJobs(page).first();
    const number = await job.getAttribute('data-number');
    await job.locator('button.confirm').click();
    const row = page.locator(`.jobs .job[data-number="${number}"]`);
    await row.locator('.result.ok').filter({ hasText: T.printedNow }).waitFor();
    assert.equal(printedPages(), before + 1);
    await page.locator('#waiting-count').filter({ hasText: new RegExp(`^${n - 1}$`) }).waitFor();
    await shot('2-confirmed', row);
  });

  await run(`${device}: a confirm the stopped printer refuses says so, in the page's language`, async () => {
    await page.route('**/photo/confirm', (route) => route.fulfill({
      status: 500, headers: { 'Content-Type': 'text/html; charset=utf-8', 'X-Print-Failure': 'printer' },
      body: '<!doctype html>\n<title>500 Internal Server Error</title>\n',
    }));
    await page.route('**/manage/printer', (route) => route.fulfill({
      status: 200, contentType: 'text/html; charset=utf-8',
      body: JSON.stringify({ name: 'Simulated printer', state: 'stopped', reasons: ['paused'], message: '', accepting: true, failure: null }),
    }));
    const job = heldJobs(page).first();
    await job.locator('button.confirm').click();
    const result = job.locator('.result.error');
    await result.waitFor();
    assert.equal(await result.textContent(), fill(T.printerNotReady, { state: T.stopped }));
    assert.doesNotMatch(await result.textContent(), /500|Internal/);
    assert.match(await page.title(), new RegExp(T.stopped));
    await shot('3-printer-stopped', job);
    await page.unroute('**/photo/confirm');
    await page.unroute('**/manage/printer');
  });

  await run(`${device}: printing again asks first; no is nothing, yes prints`, async () => {
    const job = page.locator('.jobs .job').filter({ has: page.locator('.job-state.printed') }).first();
    const number = await job.getAttribute('data-number');
    const button = job.locator('button.confirm');
    assert.equal(await button.textContent(), T.reprint);
    assert.match(await button.getAttribute('class'), /secondary/);
    const before = printedPages();
    await button.click();
    const dialog = page.locator('#ask');
    await dialog.waitFor();
    assert.equal(await dialog.locator('#ask-text').textContent(), fill(T.askReprint, { number }));
    await shot('4-ask-reprint', null);
    await assertAccessible(page, 'question');
    await dialog.locator('button[value=cancel]').click();
    await dialog.waitFor({ state: 'hidden' });
    assert.equal(printedPages(), before);
    await button.click();
    await dialog.locator('#ask-ok').click();
    await until(() => printedPages() === before + 1, 'printed again');
    await job.locator('.result.ok').filter({ hasText: T.printedNow }).waitFor();
  });

  await run(`${device}: a held job removed after a question, its number not given again`, async () => {
    const counter = sql('select num from number');
    const job = heldJobs(page).first();
    const number = await job.getAttribute('data-number');
    const id = await job.getAttribute('data-id');
    const remove = job.locator('button.remove-job');
    assert.match(await remove.getAttribute('class'), /danger/);
    await remove.click();
    await page.locator('#ask-text').filter({ hasText: fill(T.askRemoveJob, { number }) }).waitFor();
    assert.equal(await page.locator('#ask-ok').textContent(), T.removeJob);
    await page.locator('#ask-ok').click();
    await page.locator('.jobs .gone').filter({ hasText: fill(T.jobRemoved, { number }) }).waitFor();
    await shot('5-removed', page.locator('.jobs'));
    assert.equal(await page.locator(`.jobs .job[data-id="${id}"]`).count(), 0);
    assert.equal(sql(`select count(*) from printer where id=${id}`), '0');
    assert.equal(sql('select num from number'), counter);
    assert.equal((await page.request.get(`${BASE_URL}/manage/thumb/${id}`)).status(), 404);
    await page.locator('#waiting-count').filter({ hasText: new RegExp(`^${waiting()}$`) }).waitFor();
  });

  await run(`${device}: sections in their own views`, async () => {
    await page.click('#views a[data-view=printer]');
    await page.locator('#printer-box').waitFor();
    assert.equal(await page.locator('#view-jobs').isHidden(), true);
    await page.request.get(`${BASE_URL}/photo/phone`); // an event line of today
    await page.locator('#event-lines li').first().waitFor({ timeout: 15000 });
    await shot('6-printer', null);
    await assertAccessible(page, 'printer and events');
    await page.click('#views a[data-view=storage]');
    await page.locator('#db-size').filter({ hasText: /MB|GB/ }).waitFor();
    await shot('7-storage', null);
    await assertAccessible(page, 'storage');
    const height = await page.evaluate(() => document.documentElement.scrollHeight);
    assert.ok(height < 2000, `storage view ${height} px high`);
  });

  await run(`${device}: old pictures removed after a question that counts them`, async () => {
    const form = page.locator('#remove-form');
    await form.locator('input[name=days]').fill('30');
    const removable = Number(sql("select count(*) from printer where status=1 and img_removed_time is null and create_time<datetime('now','-30 days')"));
    await form.locator('button[type=submit]').click();
    if (removable === 0) {
      await form.locator('.result').filter({ hasText: fill(T.nothingToRemove, { days: 30 }) }).waitFor();
      await shot('8-nothing-to-remove', form);
      return;
    }
    await page.locator('#ask-text').filter({ hasText: fill(T.askRemovePictures, { n: removable, days: 30 }) }).waitFor();
    await shot('8-ask-remove-pictures', null);
    await page.locator('#ask-ok').click();
    await page.waitForFunction(() => document.getElementById('remove-progress').dataset.phase === 'done', null, { timeout: 30000 });
    assert.equal(sql("select count(*) from printer where img=''"), String(removable));
    assert.equal(sql("select count(*) from printer where img='' and status is not 1"), '0');
    await shot('9-pictures-removed', page.locator('.storage'));
  });

  await run(`${device}: the password: its rules, the old one checked, one change at a time`, async () => {
    await page.click('#views a[data-view=password]');
    const form = page.locator('#pwd-form');
    const result = form.locator('#pwd-result');
    const old = desktop ? ADMIN_PASSWORD : NEW_PASSWORD, fresh = desktop ? NEW_PASSWORD : ADMIN_PASSWORD;
    assert.equal(await form.locator('#pwd-rule').textContent(), fill(T.pwdRule, { n: 8 }));
    const attempt = async (oldPwd, newPwd, repeat) => {
      await form.locator('input[name=old_pwd]').fill(oldPwd);
      await form.locator('input[name=new_pwd]').fill(newPwd);
      await form.locator('input[name=repeat_pwd]').fill(repeat);
      await form.locator('button[type=submit]').click();
    };
    await attempt(old, 'short', 'short');
    await result.filter({ hasText: fill(T.pwdShort, { n: 8 }) }).waitFor();
    await attempt(old, fresh, fresh + 'x');
    await result.filter({ hasText: T.pwdMismatch }).waitFor();
    await shot('10-password-mismatch', form);
    await attempt('not the old one', fresh, fresh);
    await result.filter({ hasText: T.pwdWrongOld }).waitFor();
    assert.doesNotMatch(await result.textContent(), /incorect/);
    await assertAccessible(page, 'password');

    // A slow answer: the button is busy, and a second press sends nothing more.
    let posts = 0;
    let release;
    const held = new Promise((resolve) => { release = resolve; });
    await page.route('**/change_pwd', async (route) => { posts++; await held; await route.continue(); });
    await attempt(old, fresh, fresh);
    const submit = form.locator('button[type=submit]');
    await page.waitForFunction(() => document.querySelector('#pwd-form button[type=submit]').disabled);
    assert.equal(await form.getAttribute('aria-busy'), 'true');
    await shot('11-password-busy', form);
    await form.locator('input[name=repeat_pwd]').press('Enter');
    await submit.click({ force: true }).catch(() => {});
    release();
    await result.filter({ hasText: T.pwdChanged }).waitFor();
    assert.equal(posts, 1);
    assert.equal(await submit.isDisabled(), false);
    assert.equal(await form.locator('input[name=new_pwd]').inputValue(), '');
    await shot('12-password-changed', form);
    await page.unroute('**/change_pwd');
  });

  await run(`${device}: no page errors`, async () => {
    assert.deepEqual(errors, []);
  });
  await context.close();
}

const browser = await launch();
try {
  await ownerPath(browser, 'desktop');
  await ownerPath(browser, 'phone');
} finally {
  await browser.close();
}
