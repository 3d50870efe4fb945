// The customer's whole path on a phone: model, film and size, the outline,
// a photo from the phone and a picture from the shop, gestures, text, one
// submit, the ticket number, and the page in the simulated printer's output.
import assert from 'node:assert/strict';
import { readFileSync } from 'node:fs';
import path from 'node:path';
import { BASE_URL, PROGRAM_DIR, launch, phoneContext, run, assertNoSidewaysScroll, touchDrag } from './lib.mjs';

const LANG_INDEX = Number(process.env.LANG_INDEX ?? 0);
// The program's texts, as the customer must see them.
const TEXTS = {
  0: { cunstomPic: '定制打印图片', submit: '提交打印', printCode: '您的号码为', confirmPrint: ',请确认提交打印',
       submitOK: '提交打印任务成功', locale: 'zh-CN' },
  3: { cunstomPic: 'Película traseira personalizada', submit: 'Imprimir', printCode: 'Seu número é',
       confirmPrint: ',Por favor confirme o envio para a impressão', submitOK: 'Impressão enviada com sucesso',
       locale: 'pt-BR' },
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

    // Each choice loads the next list through the service's relays.
    const choose = async (id, label) => {
      await page.waitForFunction((id) => document.getElementById(id).options.length > 1, id);
      await page.selectOption(`#${id}`, { label });
    };
    await choose('sel-category', 'Phone films');
    await choose('sel-brand', 'Corva');
    await choose('sel-series', 'X');
    await choose('sel-model', MODEL.name);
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

    // One of the shop's pictures replaces it (fetched through /get_net_img).
    await page.locator('#btn-net').click();
    const fetched = page.waitForResponse((r) => new URL(r.url()).pathname === '/get_net_img');
    await page.locator('#net-list button', { hasText: 'Sea' }).click();
    assert.equal((await fetched).status(), 200);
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
      || document.getElementById('status').classList.contains('error'), null, { timeout: 60000 });
    assert.equal(await page.$eval('#status', (s) => s.className), 'message ok', await page.textContent('#status'));
    assert.equal(prints.length, 1, 'a second tap while printing must send nothing');
    assert.equal(numberAsks.length, 0, 'the ticket comes with the answer to the print');
    const number = (await (await context.request.get(`${BASE_URL}/photo/print_number`)).text()).trim();
    assert.match(number, /^\d+$/);
    assert.equal(await page.textContent('#ticket-text'), T.printCode + number + T.confirmPrint);
    assert.equal(await page.textContent('#ticket-number'), number);
    assert.equal(await page.textContent('#status'), T.submitOK);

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

  await run(`other products page takes the browser's language (${T.locale})`, async () => {
    const context = await phoneContext(browser, T.locale);
    const page = await context.newPage();
    await page.goto(`${BASE_URL}/photo/print_other`);
    assert.equal((await page.textContent('#btn-submit')).trim(), T.submit);
    assert.equal(await page.textContent('h1'), T.cunstomPic);
    assert.ok((await page.$$eval('#sel-size option', (o) => o.length)) > 1);
    await assertNoSidewaysScroll(page);
    await context.close();
  });
} finally {
  await browser.close();
}
