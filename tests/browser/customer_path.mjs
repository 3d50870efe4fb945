// The customer's whole path on a phone: model, film and size, the outline,
// a photo from the phone and a picture from the shop, gestures, text, one
// submit, the result panel and the ticket's own page, and the page in the
// simulated printer's output. Then a held print, a failing printer, the
// other pages, and an unreachable catalogue, on a phone and on a PC.
import assert from 'node:assert/strict';
import { execFileSync, spawn } from 'node:child_process';
import { appendFileSync, openSync, readFileSync, writeFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, launch, phoneContext, desktopContext, run, assertNoSidewaysScroll, assertAccessible,
  screenshot, touchDrag } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 0);
// The program's texts, as the customer must see them.
// The phone asks for another language than the shop's: the pages follow the shop.
const TEXTS = {
  0: { cunstomPic: '定制打印图片', submit: '提交打印', printCode: '您的号码为', confirmPrint: ',请确认提交打印',
       submitOK: '提交打印任务成功', locale: 'pt-BR', lang: 'zh', printingNow: '正在打印',
       showAtCounter: '请在柜台出示此号码', printed: '已打印', waiting: '等待店员确认', removed: '已被店铺删除',
       notReady: '打印机未就绪，请联系店员。', busy: '服务器繁忙，请稍后重试。',
       tooLarge: '图片太大，请缩小后重试。', chooseFirst: '请先选择产品型号和尺寸。',
       catalogueDown: '产品目录暂时无法访问。', picturesDown: '店铺图片暂时无法访问。' },
  3: { cunstomPic: 'Película traseira personalizada', submit: 'Imprimir', printCode: 'Seu número é',
       confirmPrint: ',Por favor confirme o envio para a impressão', submitOK: 'Impressão enviada com sucesso',
       locale: 'zh-CN', lang: 'pt', printingNow: 'Imprimindo agora', showAtCounter: 'Mostre este número no balcão',
       printed: 'Impresso', waiting: 'Aguardando a equipe', removed: 'Removido pela loja',
       notReady: 'A impressora não está pronta. Peça ajuda à equipe.',
       busy: 'O serviço está ocupado. Tente de novo em instantes.', tooLarge: 'A imagem é grande demais. Use uma menor.',
       chooseFirst: 'Primeiro escolha o modelo e o tamanho.',
       catalogueDown: 'O catálogo está indisponível agora.', picturesDown: 'As imagens da loja estão indisponíveis agora.' },
};
const T = TEXTS[LANG_INDEX];
// One run takes a model with a plain cut file, the other one whose back film
// is an encrypted .blt; the print size is the model's first in the sample catalogue.
const MODEL = LANG_INDEX === 0 ? { name: 'Corva X1', width: 102, height: 157 } : { name: 'Corva X1 Max', width: 108, height: 171 };
const PRINT = { width: MODEL.width, height: MODEL.height };
const SIMULATED = { dpi: 300, offsetUnits: 50, pageWidth: 2480 }; // the demo settings' simulated printer
const OUTPUT_PX_PER_MM = 12;                     // what the page sends

function pngSize(bytes) {
  assert.equal(bytes.toString('latin1', 1, 4), 'PNG');
  return { width: bytes.readUInt32BE(16), height: bytes.readUInt32BE(20) };
}

// The colour at a point of the design canvas, in canvas pixels from the top left.
const pixel = (page, fx, fy) => page.evaluate(([fx, fy]) => {
  const c = document.getElementById('design');
  const d = c.getContext('2d').getImageData(Math.floor(c.width * fx), Math.floor(c.height * fy), 1, 1).data;
  return [d[0], d[1], d[2]];
}, [fx, fy]);
const isWhite = (rgb) => rgb.every((v) => v > 245);
// How many pixels of the design canvas are not white.
const inked = (page) => page.evaluate(() => {
  const c = document.getElementById('design');
  const d = c.getContext('2d').getImageData(0, 0, c.width, c.height).data;
  let n = 0;
  for (let i = 0; i < d.length; i += 4) if (d[i] < 200 || d[i + 1] < 200 || d[i + 2] < 200) n++;
  return n;
});
const sql = (statements) => execFileSync('sqlite3', [path.join(PROGRAM_DIR, 'db', 'printer.db')],
  { input: statements, encoding: 'utf8' }).trim();

// Starts the service again with `printer` added to its printer settings, as
// start_demo.sh started it; run.sh stops it by the id it leaves.
async function restartService(printer) {
  const pidFile = path.join(PROGRAM_DIR, 'corvanta.pid');
  process.kill(Number(readFileSync(pidFile, 'utf8')));
  appendFileSync(path.join(PROGRAM_DIR, 'settings.toml'), printer);
  const log = openSync(path.join(PROGRAM_DIR, 'corvanta.log'), 'a');
  const port = new URL(BASE_URL).port;
  for (let tries = 0; ; tries++) {
    const service = spawn(path.join(process.env.BUILD_DIR, 'corvanta'),
      ['--headless', '--port', port, '--settings', path.join(PROGRAM_DIR, 'settings.toml')],
      { cwd: PROGRAM_DIR, env: { ...process.env, XDG_RUNTIME_DIR: path.join(PROGRAM_DIR, 'run') }, stdio: ['ignore', log, log], detached: true });
    service.unref();
    writeFileSync(pidFile, String(service.pid));
    // The old one may still hold the port or its lock for a moment.
    for (let i = 0; i < 100 && service.exitCode === null; i++) {
      try { if ((await fetch(`${BASE_URL}/print/margin`)).ok) return; } catch (e) { /* not yet */ }
      await new Promise((r) => setTimeout(r, 50));
    }
    assert.ok(tries < 20, 'the service did not start again');
  }
}

// Whether the whole of `selector` lies in the viewport as the page stands.
const inView = (page, selector) => page.$eval(selector, (el) => {
  const r = el.getBoundingClientRect();
  return r.height > 0 && r.top >= 0 && r.bottom <= window.innerHeight;
});

// Each choice loads the next list through the service's relays.
async function chooseModel(page, model = MODEL.name) {
  const choose = async (id, label) => {
    await page.waitForFunction((id) => document.getElementById(id).options.length > 1, id);
    await page.selectOption(`#${id}`, { label });
  };
  await choose('sel-category', 'Phone films');
  await choose('sel-brand', 'Corva');
  await choose('sel-series', 'X');
  await choose('sel-model', model);
}

// The main print page with a size chosen (the model's first) and some text.
async function readyDesign(page) {
  await page.goto(`${BASE_URL}/photo/print_page`);
  await chooseModel(page);
  await page.fill('#in-text', 'Hi');
}

const browser = await launch();
try {
  await run(`customer path on a phone (language ${LANG_INDEX})`, async () => {
    const context = await phoneContext(browser, T.locale);
    const page = await context.newPage();
    const errors = [];
    page.on('pageerror', (e) => errors.push(e));
    const prints = [];
    const numberAsks = [];
    page.on('request', (r) => {
      const path = new URL(r.url()).pathname;
      if (path === '/photo/print') prints.push(r);
      if (path === '/photo/print_number') numberAsks.push(r);
    });

    await page.goto(`${BASE_URL}/photo/print_page`);
    assert.equal(await page.textContent('h1'), T.cunstomPic);
    assert.equal((await page.textContent('#btn-submit')).trim(), T.submit);
    assert.equal(await page.getAttribute('html', 'lang'), T.lang);
    // Before a model is chosen the tools say what to do first, and are off.
    assert.equal(await page.textContent('#tools-first'), T.chooseFirst);
    assert.equal(await page.isDisabled('#btn-zoom-in'), true);
    assert.equal(await page.isDisabled('#in-text'), true);
    await screenshot(page, `customer-${LANG_INDEX}-phone-1-start`);
    await assertAccessible(page);

    await chooseModel(page);
    assert.equal(await page.$eval('#sel-film', (s) => s.selectedOptions[0].textContent), 'Back film');
    assert.equal(await page.$eval('#sel-size', (s) => s.selectedOptions[0].textContent), `${PRINT.width} × ${PRINT.height} mm`);

    // The outline preview is drawn at 3 pixels per millimetre of the print size.
    await page.waitForSelector('#outline:not([hidden])');
    await page.waitForFunction(() => document.getElementById('outline').naturalWidth > 0);
    assert.deepEqual(await page.$eval('#outline', (i) => [i.naturalWidth, i.naturalHeight]), [PRINT.width * 3, PRINT.height * 3]);
    await assertNoSidewaysScroll(page);

    // A photo from the phone fills the design.
    await page.setInputFiles('#local-file', path.join(PROGRAM_DIR, 'data', 'photo.png'));
    await page.waitForFunction(() => {
      const c = document.getElementById('design');
      const d = c.getContext('2d').getImageData(2, 2, 1, 1).data;
      return d[0] < 240;
    });
    // One finger moves it right further than it overhangs the design (the
    // landscape photo covers the tall design with about half a width to
    // spare on each side): white shows at the left edge.
    const box = await page.locator('#design').boundingBox();
    const y = box.y + box.height / 2;
    await touchDrag(page, { x: box.x + box.width * 0.15, y }, { x: box.x + box.width * 0.9, y });
    await page.waitForFunction(() => {
      const c = document.getElementById('design');
      const d = c.getContext('2d').getImageData(2, Math.floor(c.height / 2), 1, 1).data;
      return d[0] > 245 && d[1] > 245 && d[2] > 245;
    });
    await page.locator('#btn-restore').click();
    await page.waitForFunction(() => document.getElementById('design').getContext('2d').getImageData(2, 2, 1, 1).data[0] < 240);
    await page.locator('#btn-zoom-in').click();
    await page.locator('#btn-rotate').click();
    await page.locator('#btn-zoom-out').click();
    await page.locator('#btn-restore').click();

    assert.equal(await page.isVisible('#tools-first'), false);
    // One of the shop's pictures replaces it (fetched through /get_net_img);
    // the list shows each as a thumbnail.
    const fetched = page.waitForResponse((r) => new URL(r.url()).pathname === '/get_net_img');
    await page.locator('#btn-net').click();
    assert.equal((await fetched).status(), 200);
    await page.waitForFunction(() => [...document.querySelectorAll('#net-list img')].every((i) => i.naturalWidth > 0));
    await screenshot(page, `customer-${LANG_INDEX}-phone-2-pictures`, page.locator('.tools'));
    await page.locator('#net-list button', { hasText: 'Sea' }).click();
    await page.waitForFunction(() => {
      const d = document.getElementById('design').getContext('2d').getImageData(2, 2, 1, 1).data;
      return d[2] > 200 && d[0] < 150;  // the sea picture's sky
    });
    assert.ok(!isWhite(await pixel(page, 0.5, 0.9)));

    await page.fill('#in-text', 'Hi 你好');
    await page.selectOption('#sel-font', 'serif');
    await page.fill('#sel-color', '#ff0000');

    // Two taps in a row make one print job.
    await page.evaluate(() => { const b = document.getElementById('btn-submit'); b.click(); b.click(); });
    await page.waitForFunction(() => !document.getElementById('ticket').hidden
      || document.getElementById('feedback').classList.contains('error'), null, { timeout: 60000 });
    assert.equal(await page.$eval('#feedback', (s) => s.className), 'message ok', await page.textContent('#feedback'));
    assert.equal(prints.length, 1, 'a second tap while printing must send nothing');
    assert.equal(numberAsks.length, 0, 'the ticket comes with the answer to the print');
    const number = (await (await context.request.get(`${BASE_URL}/photo/print_number`)).text()).trim();
    assert.match(number, /^\d+$/);
    assert.equal(await page.textContent('#ticket-text'), T.printCode + number + T.confirmPrint);
    assert.equal(await page.textContent('#ticket-number'), number);
    assert.equal(await page.textContent('#feedback'), T.submitOK);
    // The result panel says what happens next; printing again needs a
    // deliberate step, so a tap where the button was sends nothing.
    assert.equal(await page.textContent('#ticket-next'), T.printingNow);
    assert.equal(await page.isVisible('#btn-submit'), false);
    assert.ok(await inView(page, '#ticket-number'));
    await page.evaluate(() => document.getElementById('btn-submit').click());
    await page.waitForTimeout(300);
    assert.equal(prints.length, 1);
    await screenshot(page, `customer-${LANG_INDEX}-phone-3-printed`);
    await assertAccessible(page, 'the print page with its result');

    // The ticket's own page, in the shop's language.
    const ticketUrl = await page.getAttribute('#ticket-link', 'href');
    assert.match(ticketUrl, /^\/photo\/ticket\?t=\d+\.[0-9a-f]{32}$/);
    const ticketPage = await context.newPage();
    await ticketPage.goto(BASE_URL + ticketUrl);
    assert.equal(await ticketPage.textContent('#number'), number);
    assert.equal(await ticketPage.textContent('#state'), T.printed);
    assert.equal(await ticketPage.getAttribute('html', 'lang'), T.lang);
    await assertAccessible(ticketPage);
    await screenshot(ticketPage, `customer-${LANG_INDEX}-phone-4-ticket`);
    await ticketPage.close();

    // "Print another" brings the button back.
    await page.locator('#btn-another').click();
    assert.equal(await page.isVisible('#btn-submit'), true);
    assert.equal(await page.isVisible('#ticket'), false);

    // What was sent: the print size in millimetres and a PNG at 12 px/mm,
    // drawn shifted by the printer's left offset (a white strip on the right).
    const form = new URLSearchParams(prints[0].postData());
    assert.equal(form.get('width'), String(PRINT.width));
    assert.equal(form.get('height'), String(PRINT.height));
    const sent = await page.evaluate(async (url) => {
      const img = new Image();
      img.src = url;
      await img.decode();
      const c = document.createElement('canvas');
      c.width = img.width; c.height = img.height;
      const g = c.getContext('2d');
      g.drawImage(img, 0, 0);
      const at = (x, y) => [...g.getImageData(x, y, 1, 1).data.slice(0, 3)];
      return { width: img.width, height: img.height, right: at(img.width - 10, 100), inside: at(img.width - 80, 100) };
    }, form.get('image'));
    assert.deepEqual([sent.width, sent.height], [PRINT.width * OUTPUT_PX_PER_MM, PRINT.height * OUTPUT_PX_PER_MM]);
    const strip = (SIMULATED.offsetUnits * 25.4) / SIMULATED.dpi * OUTPUT_PX_PER_MM;  // ≈ 51 px
    assert.ok(strip > 10 && strip < 80);
    assert.ok(isWhite(sent.right), `right margin strip ${sent.right}`);
    assert.ok(!isWhite(sent.inside), `design inside ${sent.inside}`);

    // The simulated printer's page: the picture stretched to the print size
    // in device units, centred on the physical page.
    const out = path.join(PROGRAM_DIR, 'photo', 'printed');
    const jobs = readFileSync(path.join(out, 'jobs.jsonl'), 'utf8').trim().split('\n').map((l) => JSON.parse(l));
    assert.equal(jobs.length, 1);
    const job = jobs[0];
    const units = (mm) => Math.trunc((mm * SIMULATED.dpi) / 25.4);
    assert.deepEqual([job.width, job.height], [units(PRINT.width), units(PRINT.height)]);
    assert.equal(job.x, Math.trunc((SIMULATED.pageWidth - units(PRINT.width)) / 2));
    assert.equal(job.y, 0);
    assert.deepEqual(pngSize(readFileSync(path.join(out, job.file))), { width: sent.width, height: sent.height });

    assert.deepEqual(errors, []);
    await context.close();
  });

  for (const [device, makeContext] of [['phone', phoneContext], ['desktop', desktopContext]]) {
    await run(`a held print, then a printer failure and a busy service as the service answers them (${device})`, async () => {
      const context = await makeContext(browser, T.locale);
      const page = await context.newPage();
      sql('UPDATE tab_mode SET mode = 0;');
      try {
        await readyDesign(page);
        await page.click('#btn-submit');
        await page.locator('#ticket:not([hidden])').waitFor({ timeout: 60000 });
        assert.equal(await page.textContent('#ticket-next'), T.showAtCounter);
        const number = await page.textContent('#ticket-number');
        await screenshot(page, `customer-${LANG_INDEX}-${device}-5-held`);
        const ticketPage = await context.newPage();
        await ticketPage.goto(BASE_URL + await page.getAttribute('#ticket-link', 'href'));
        assert.equal(await ticketPage.textContent('#state'), T.waiting);
        // The shop removes the job: the page, polling, says so.
        sql(`DELETE FROM printer WHERE number = ${Number(number)};`);
        await ticketPage.waitForFunction((t) => document.getElementById('state').textContent === t, T.removed,
          { timeout: 15000 });
        await screenshot(ticketPage, `customer-${LANG_INDEX}-${device}-6-ticket-removed`);
        await ticketPage.close();
      } finally {
        sql('UPDATE tab_mode SET mode = 1;');
      }

      // A new design: the service answers as for a printer that failed, then
      // as a service too busy; the message is beside the button, in view,
      // with "try again", and the design stays.
      await page.locator('#btn-another').click();
      const answers = [
        { status: 500, headers: { 'Content-Type': 'text/html; charset=utf-8', 'X-Print-Failure': 'printer' },
          body: '<!doctype html>\n<title>500 Internal Server Error</title>\n', text: T.notReady },
        { status: 503, headers: { 'Content-Type': 'text/plain' }, body: 'busy', text: T.busy },
        { status: 413, headers: { 'Content-Type': 'text/plain' }, body: 'too large', text: T.tooLarge },
      ];
      for (const a of answers) {
        await page.route('**/photo/print', (route) => route.fulfill(a));
        await page.click(a === answers[0] ? '#btn-submit' : '#btn-retry');
        await page.waitForFunction((t) => document.getElementById('feedback').textContent === t, a.text);
        assert.match(await page.getAttribute('#feedback', 'class'), /error/);
        assert.equal(await page.getAttribute('#feedback', 'role'), 'status');
        await screenshot(page, `customer-${LANG_INDEX}-${device}-7-failed-${a.status}`, null, false);
        assert.ok(await inView(page, '#feedback'), 'the failure is in view');
        assert.ok(await inView(page, '#btn-retry'), '"try again" is in view');
        assert.ok(await inked(page) > 50, 'the design stays');
        await page.unroute('**/photo/print');
      }
      await assertAccessible(page, 'the print page after a failed print');
      await page.click('#btn-retry');
      await page.locator('#ticket:not([hidden])').waitFor({ timeout: 60000 });
      assert.equal(await page.textContent('#ticket-next'), T.printingNow);
      if (device === 'phone') await assertNoSidewaysScroll(page);
      await context.close();
    });

    await run(`card and other products pages follow the shop's language (${device})`, async () => {
      const context = await makeContext(browser, T.locale);
      const page = await context.newPage();
      for (const route of ['print_card', 'print_other']) {
        await page.goto(`${BASE_URL}/photo/${route}`);
        assert.equal((await page.textContent('#btn-submit')).trim(), T.submit);
        assert.equal(await page.textContent('h1'), T.cunstomPic);
        assert.equal(await page.getAttribute('html', 'lang'), T.lang);
        await assertAccessible(page);
        await screenshot(page, `customer-${LANG_INDEX}-${device}-8-${route}`);
        if (device === 'phone') await assertNoSidewaysScroll(page);
      }
      assert.ok((await page.$$eval('#sel-size option', (o) => o.length)) > 1);
      await context.close();
    });
  }

  await run('an unreachable catalogue: the pages say so and offer a retry', async () => {
    const context = await phoneContext(browser, T.locale);
    const page = await context.newPage();
    // The catalogue's relay fails once; the retry gets the list.
    let fail = true;
    await page.route('**/api/phone/classifylist', (route) => (fail
      ? route.fulfill({ status: 500, body: 'Internal Server Error' }) : route.continue()));
    await page.goto(`${BASE_URL}/photo/print_page`);
    await page.locator('#catalogue-down:not([hidden])').waitFor();
    assert.equal(await page.textContent('#catalogue-down span'), T.catalogueDown);
    await screenshot(page, `customer-${LANG_INDEX}-phone-9-catalogue-down`);
    await assertAccessible(page, 'the print page without its catalogue');
    fail = false;
    await page.click('#btn-catalogue-retry');
    await page.waitForFunction(() => document.getElementById('sel-category').options.length > 1);
    assert.equal(await page.isVisible('#catalogue-down'), false);

    // Without the outside services at all: the pages still render; the one
    // without a catalogue prints with the customer's own picture.
    process.kill(Number(readFileSync(path.join(PROGRAM_DIR, 'standin.pid'), 'utf8')));
    await page.goto(`${BASE_URL}/photo/print_page`);
    await page.locator('#catalogue-down:not([hidden])').waitFor({ timeout: 20000 });
    assert.equal(await page.textContent('#pictures-down span'), T.picturesDown);
    await screenshot(page, `customer-${LANG_INDEX}-phone-10-services-down`);
    await page.goto(`${BASE_URL}/photo/print_other`);
    assert.equal(await page.textContent('#pictures-down span'), T.picturesDown);
    await page.selectOption('#sel-size', { index: 1 });
    await page.setInputFiles('#local-file', path.join(PROGRAM_DIR, 'data', 'photo.png'));
    await page.waitForFunction(() => !document.getElementById('btn-submit').disabled);
    await page.click('#btn-submit');
    await page.locator('#ticket:not([hidden])').waitFor({ timeout: 60000 });
    await assertAccessible(page, 'the other products page without the picture service');
    await context.close();
  });

  await run('a printer that fails: the customer is sent to the staff, the design stays', async () => {
    await restartService('fail_at = "start_doc"\n');
    const context = await phoneContext(browser, T.locale);
    const page = await context.newPage();
    await page.goto(`${BASE_URL}/photo/print_other`);
    await page.selectOption('#sel-size', { index: 1 });
    await page.fill('#in-text', 'Hi');
    const answer = page.waitForResponse((r) => new URL(r.url()).pathname === '/photo/print');
    await page.click('#btn-submit');
    assert.equal((await answer).status(), 500);
    await page.locator('#feedback.error').waitFor();
    assert.equal(await page.textContent('#feedback'), T.notReady);
    assert.ok(await inView(page, '#btn-retry'));
    assert.ok(await inked(page) > 50, 'the design stays');
    await screenshot(page, `customer-${LANG_INDEX}-phone-11-printer-fails`, null, false);
    await assertAccessible(page, 'the page after the printer failed');
    await context.close();
  });
} finally {
  await browser.close();
}
