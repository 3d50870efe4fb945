// Shared set-up of the browser tests: Debian's Chromium driven by
// playwright-core, launched so that it resolves no outside host (run.sh
// also puts it in a network namespace of its own).
import { chromium } from 'playwright-core';
import assert from 'node:assert/strict';
import { mkdirSync } from 'node:fs';
import path from 'node:path';

export const BASE_URL = process.env.BASE_URL ?? 'http://127.0.0.1:5000';
export const PROGRAM_DIR = process.env.PROGRAM_DIR ?? '';
export const ADMIN_PASSWORD = process.env.ADMIN_PASSWORD ?? '';
// Where screenshots of page parts go, to look at (run.sh: the build folder).
export const ARTIFACT_DIR = process.env.ARTIFACT_DIR ?? '';

const ARGS = ['--headless', '--no-sandbox', '--disable-gpu', '--disable-quic', '--no-first-run',
  '--disable-background-networking', '--disable-component-update', '--disable-sync',
  '--host-resolver-rules=MAP * ~NOTFOUND , EXCLUDE 127.0.0.1'];

// Each launch gets a fresh temporary profile (--user-data-dir) from Playwright.
export function launch() {
  return chromium.launch({ executablePath: process.env.CHROMIUM ?? '/usr/bin/chromium', headless: true, args: ARGS });
}

// A phone held in one hand: 360 px wide, touch, mobile layout.
export function phoneContext(browser, locale = 'en-US') {
  return browser.newContext({
    viewport: { width: 360, height: 740 }, deviceScaleFactor: 2, isMobile: true, hasTouch: true, locale,
    userAgent: 'Mozilla/5.0 (Linux; Android 14; Pixel 7) AppleWebKit/537.36 (KHTML, like Gecko) Chrome/156.0 Mobile Safari/537.36',
  });
}

// Runs named steps, printing each, and fails the process on the first error.
export async function run(name, body) {
  const started = Date.now();
  try {
    await body();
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

// Saves a screenshot of `locator` (or the whole page) as NAME.png in the
// artefact folder, when there is one.
export async function screenshot(page, name, locator = null) {
  if (!ARTIFACT_DIR) return;
  mkdirSync(ARTIFACT_DIR, { recursive: true });
  const file = path.join(ARTIFACT_DIR, `${name}.png`);
  await (locator ? locator.screenshot({ path: file }) : page.screenshot({ path: file, fullPage: true }));
}
