// The landing page in the shop's language, on a phone and on a PC: its one
// button in view without scrolling, the links to the other print pages, the
// QR code with a name, the favicon, nothing missing, no accessibility fault.
import assert from 'node:assert/strict';
import { BASE_URL, launch, phoneContext, desktopContext, run, assertNoSidewaysScroll, assertAccessible,
  screenshot } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 0);
const LANGS = ['zh', 'en', 'es', 'pt'];
const CUSTOM_PAGE = ['定制打印页面', 'Custom Print Image Page', 'Página de imagen personalizada',
  'Película traseira personalizada'];

const browser = await launch();
try {
  for (const [device, makeContext] of [['phone', phoneContext], ['desktop', desktopContext]]) {
    await run(`the landing page (${device}, language ${LANG_INDEX})`, async () => {
      const context = await makeContext(browser);
      const page = await context.newPage();
      const missing = [];
      page.on('response', (r) => { if (r.status() >= 400) missing.push(`${r.status()} ${r.url()}`); });
      await page.goto(`${BASE_URL}/photo/phone`);
      assert.equal(await page.getAttribute('html', 'lang'), LANGS[LANG_INDEX]);
      const button = page.locator('a.button');
      assert.equal(await button.count(), 1);
      assert.equal((await button.textContent()).trim(), CUSTOM_PAGE[LANG_INDEX]);
      const box = await button.boundingBox();
      assert.ok(box.y + box.height <= 800, `the button ends at ${box.y + box.height} px`);
      assert.deepEqual(await page.$$eval('.more a', (links) => links.map((a) => a.getAttribute('href'))),
        ['/photo/print_card', '/photo/print_other']);
      assert.match(await page.getAttribute('svg', 'aria-label'), /\/photo\/phone$/);
      assert.equal(await page.getAttribute('svg', 'role'), 'img');
      const icon = await page.request.get(`${BASE_URL}/favicon.ico`);
      assert.equal(icon.status(), 200);
      assert.equal(icon.headers()['content-type'], 'image/svg+xml');
      await page.waitForTimeout(300);  // the browser's own favicon request
      assert.deepEqual(missing, []);
      await assertAccessible(page);
      if (device === 'phone') await assertNoSidewaysScroll(page);
      await screenshot(page, `landing-${LANG_INDEX}-${device}`, null, false);
      await context.close();
    });
  }
} finally {
  await browser.close();
}
