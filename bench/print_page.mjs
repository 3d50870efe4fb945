// Weight of the main print page (HTML, scripts, styles, uncompressed) and
// its time from navigation to usable (the first catalogue list filled, so
// the customer can start choosing), on a phone in headless Chromium.
// Run through bench/print_page.sh.
import { BASE_URL, launch, phoneContext } from '../tests/browser/lib.mjs';

const RUNS = Number(process.env.RUNS ?? 15);
const median = (xs) => { const s = [...xs].sort((a, b) => a - b); return s[Math.floor(s.length / 2)]; };

async function measure(browser, path, usable) {
  const context = await phoneContext(browser);
  const page = await context.newPage();
  // The moment is taken inside the page, so the driver's round trips do not count.
  await page.addInitScript(`(() => {
    const usable = ${usable};
    const check = () => { if (window.__usable === undefined && usable()) window.__usable = performance.now(); };
    new MutationObserver(check).observe(document, { childList: true, subtree: true, attributes: true });
    addEventListener('load', check);
  })()`);
  const sizes = {};
  page.on('response', async (r) => {
    const type = r.request().resourceType();
    try { sizes[type] = (sizes[type] ?? 0) + (await r.body()).length; } catch { /* redirects have no body */ }
  });
  await page.goto(`${BASE_URL}${path}`);
  await page.waitForFunction(() => window.__usable !== undefined);
  const ms = await page.evaluate(() => window.__usable);
  await page.waitForLoadState('networkidle');
  await context.close();
  return { ms, sizes };
}

const browser = await launch();
const page = [], landing = [];
let weight = null;
for (let i = 0; i < RUNS; i++) {
  // The landing page is the baseline: same server, same browser, same moment.
  landing.push((await measure(browser, '/photo/phone', () => document.readyState === 'complete')).ms);
  const m = await measure(browser, '/photo/print_page',
    () => document.getElementById('sel-category')?.options.length > 1);
  page.push(m.ms);
  weight = m.sizes;
}
await browser.close();
const kb = (n) => (n / 1024).toFixed(1) + ' KB';
const own = (weight.document ?? 0) + (weight.script ?? 0) + (weight.stylesheet ?? 0);
console.log(`print page weight: html ${kb(weight.document ?? 0)}, scripts ${kb(weight.script ?? 0)}, styles ${kb(weight.stylesheet ?? 0)} = ${kb(own)} (target < 300 KB); lists fetched ${kb(weight.fetch ?? 0)}`);
console.log(`navigation to usable, median of ${RUNS}: print page ${median(page).toFixed(0)} ms (min ${Math.min(...page).toFixed(0)}, max ${Math.max(...page).toFixed(0)}; target < 1000 ms)`);
console.log(`baseline landing page ${median(landing).toFixed(0)} ms; ratio ${(median(page) / median(landing)).toFixed(2)}`);
