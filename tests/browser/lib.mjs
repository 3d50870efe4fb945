// Shared set-up of the browser tests: Debian's Chromium driven by
// playwright-core, launched so that it resolves no outside host (run.sh
// also puts it in a network namespace of its own).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import { createRequire } from 'node:module';
import path from 'node:path';

export const BASE_URL = process.env.BASE_URL ?? 'http://127.0.0.1:5000';
export const PROGRAM_DIR = process.env.PROGRAM_DIR ?? '';
export const ADMIN_PASSWORD = process.env.ADMIN_PASSWORD ?? '';
// Where screenshots of page parts go, to look at (run.sh: the build folder).
export const ARTIFACT_DIR = process.env.ARTIFACT_DIR ?? '';

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1'];

// Uncaught errors of any page of any context, since the last run() step
// took them: a step fails on one, whatever it checked itself.
const pageErrors = [];
function watchPages(context) {
  context.on('page', (page) => page.on('pageerror', (e) => pageErrors.push(`${page.url()}: ${e.stack || e}`)));
  return context;
}

// Each launch gets a fresh temporary profile (--user-data-dir) from Playwright.
export async function launch() {
  const browser = await chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ARGS });
  const newContext = browser.newContext.bind(browser);
  browser.newContext = async (...options) => watchPages(await newContext(...options));
  browser.newPage = async (...options) => (await browser.newContext(...options)).newPage();
  return browser;
}

// A phone held in one hand: 360 px wide, touch, mobile layout.
export function phoneContext(browser, locale = 'en-US') {
  return browser.newContext({
    viewport: { width: 360, height: 800 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true, locale,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36',
  });
}

// A shop PC's browser window.
export function desktopContext(browser, locale = 'en-US') {
  return browser.newContext({ viewport: { width: 1280, height: 800 }, locale });
}

// axe-core from this folder's node_modules, put into the page under test.
const AXE_SCRIPT = createRequire(import.meta.url).resolve('axe-core/axe.min.js');

// Fails on any serious or critical accessibility violation of the page as
// it is now, naming each rule and the elements that break it.
export async function assertAccessible(page, what = page.url()) {
  await page.addScriptTag({ path: AXE_SCRIPT });
  const violations = await page.evaluate(async () => {
    const result = await window.axe.run(document, { resultTypes: ['violations'] });
    return result.violations.filter((v) => v.impact === 'serious' || v.impact === 'critical')
      .map((v) => `${v.impact} ${v.id}: ${v.help} — ${v.nodes.slice(0, 3).map((n) => n.target.join(' ')).join(', ')}`);
  });
  assert.deepEqual(violations, [], `accessibility of ${what}`);
}

// Runs named steps, printing each, and fails the process on the first error.
export async function run(name, body) {
  const started = Date.now();
  pageErrors.length = 0;
  try {
    await body();
    assert.deepEqual(pageErrors.splice(0), [], 'uncaught errors in the pages');
    console.log(`ok - ${name} (${Date.now() - started} ms)`);
  } catch (e) {
    console.error(`not ok - ${name}`);
    console.error(e);
    process.exitCode = 1;
  }
}

// A page must not scroll sideways on a phone.
export async function assertNoSidewaysScroll(page) {
  const [scroll, client] = await page.evaluate(() => [document.documentElement.scrollWidth, document.documentElement.clientWidth]);
  assert.ok(scroll <= client, `page is ${scroll} px wide in a ${client} px viewport`);
}

// Touch drag through the DevTools protocol (Playwright has no touch-move).
export async function touchDrag(page, from, to, steps = 8) {
  const cdp = await page.context().newCDPSession(page);
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchStart', touchPoints: [from] });
  for (let i = 1; i <= steps; i++) {
    const p = { x: from.x + ((to.x - from.x) * i) / steps, y: from.y + ((to.y - from.y) * i) / steps };
    await cdp.send('Input.dispatchTouchEvent', { type: 'touchMove', touchPoints: [p] });
  }
  await cdp.send('Input.dispatchTouchEvent', { type: 'touchEnd', touchPoints: [] });
  await cdp.detach();
}

// Saves a screenshot of `locator` (or the whole page, or with fullPage
// false what the viewport shows) as NAME.png in the artefact folder, when
// there is one.
export async function screenshot(page, name, locator = null, fullPage = true) {
  if (!ARTIFACT_DIR) return;
  mkdirSync(ARTIFACT_DIR, { recursive: true });
  const file = path.join(ARTIFACT_DIR, `${name}.png`);
  await (locator ? locator.screenshot({ path: file }) : page.screenshot({ path: file, fullPage }));
}
