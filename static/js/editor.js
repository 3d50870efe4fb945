// The customer's design editor of the print pages: pick the product and the
// print size, see the film's cut outline, place a picture and a line of text,
// and send the composed picture to the printer. Plain script, no library, so
// the page loads quickly over the shop's Wi-Fi and needs nothing outside it.
import * as common from "./common.js";

const REQUEST_TIMEOUT_MS = 15000;   // catalogue, outline and picture requests
const PRINT_TIMEOUT_MS = 90000;     // the print request uploads the whole picture
// Marks a print the printer failed, as against one the service refused.
const PRINT_FAILURE_HEADER = "X-Print-Failure";
const OUTPUT_PX_PER_MM = 12;        // about 300 dpi: the printer stretches the picture to the size anyway
const ZOOM_STEP = 1.15;
const MIN_SCALE = 0.02;             // bounds of the picture's scale, relative to "fill the design"
const MAX_SCALE = 20;
const TEXT_SIZE_RATIO = 0.12;       // text height as a share of the print width
const DESIGN_MAX_HEIGHT_SHARE = 0.62; // of the window's height, so the tools stay in reach of the thumb

const root = document.querySelector("[data-editor]");
const kind = root.dataset.editor; // "phone", "card" or "other"
const byId = (id) => document.getElementById(id);
const readJson = (id) => {
  const el = byId(id);
  if (!el) return null;
  try { return JSON.parse(el.textContent); } catch (e) { return null; }
};

// Every print page is in the shop's language, as the service rendered it.
const t = common.texts;

// ---- values from the service ----------------------------------------------
const marginValue = readJson("margin-values") || {};
const margin = { left: Number(marginValue.width) || 0, top: Number(marginValue.height) || 0 };
const netImg = readJson("net-img-values");

// ---- requests ------------------------------------------------------------
const post = (path, fields, timeoutMs = REQUEST_TIMEOUT_MS) => common.post(path, fields, timeoutMs);

async function postJson(path, fields) {
  const text = await post(path, fields);
  try { return JSON.parse(text); } catch (e) { return null; }
}

// Lists may come bare or wrapped in {"data": [...]}; anything else is empty.
const listOf = (answer, key = "data") => {
  if (Array.isArray(answer)) return answer;
  if (answer && Array.isArray(answer[key])) return answer[key];
  return [];
};

// Messages go next to what the customer touched: `where` is the message
// element of that part of the page.
function sayAt(where, text, kindOfMessage) {
  where.hidden = !text;
  where.textContent = text || "";
  where.className = "message" + (kindOfMessage ? " " + kindOfMessage : "");
}
const status = byId("status");
const say = (text, kindOfMessage) => sayAt(status, text, kindOfMessage);
const problem = (e) => (e instanceof common.TimeoutError ? t.main.timeout
  : e instanceof common.StatusError ? "✕ " + e.message : t.customer.networkError);
const failed = (e) => say(problem(e), "error");

// Declared before anything below may call updateSubmit() while the page
// starts (the pages without a catalogue choose a size at once).
const btnSubmit = byId("btn-submit");
const ticket = byId("ticket");
let submitting = false;

// The design tools, off (and saying what to do first) until there is a size.
const TOOLS = ["local-file", "btn-net", "btn-zoom-in", "btn-zoom-out", "btn-rotate", "btn-restore",
  "in-text", "sel-font", "sel-color"].map(byId);
const feedback = byId("feedback"), btnRetry = byId("btn-retry"), submitFirst = byId("submit-first");
// A print that went through leaves the ticket up: the next one needs
// "print another" or a change of the design.
let printed = false;
let netListed = false; // whether the shop has pictures to offer

// ---- the design ----------------------------------------------------------
// Everything is kept in millimetres of the print; the screen and the
// printed picture are two renderings of it at different scales.
const design = {
  width: 0, height: 0,        // print size, mm
  picture: null,              // {img, cx, cy, scale (mm per picture pixel), angle (rad)}
  text: { value: "", font: "sans-serif", color: "#000000", cx: 0, cy: 0 },
};

const canvas = byId("design");
const stage = byId("stage");
const outline = byId("outline");
const ctx = canvas.getContext("2d");

function fitScale(img) {
  // Cover the whole print area, as a customer usually wants.
  return Math.max(design.width / img.naturalWidth, design.height / img.naturalHeight);
}

function restorePicture() {
  const p = design.picture;
  if (!p) return;
  p.cx = design.width / 2;
  p.cy = design.height / 2;
  p.scale = fitScale(p.img);
  p.angle = 0;
}

function textSize() { return design.width * TEXT_SIZE_RATIO; }

// Draws the design with `pxPerMm` pixels per millimetre; the design point
// (shiftX, shiftY) mm lands on the canvas origin.
function render(target, pxPerMm, shiftX, shiftY) {
  const g = target.getContext("2d");
  g.setTransform(1, 0, 0, 1, 0, 0);
  g.fillStyle = "#ffffff";
  g.fillRect(0, 0, target.width, target.height);
  const p = design.picture;
  if (p) {
    g.setTransform(pxPerMm, 0, 0, pxPerMm, -shiftX * pxPerMm, -shiftY * pxPerMm);
    g.translate(p.cx, p.cy);
    g.rotate(p.angle);
    g.scale(p.scale, p.scale);
    g.imageSmoothingQuality = "high";
    g.drawImage(p.img, -p.img.naturalWidth / 2, -p.img.naturalHeight / 2);
  }
  const tx = design.text;
  if (tx.value) {
    // Text is drawn in pixel space: tiny font sizes scaled up render poorly.
    g.setTransform(1, 0, 0, 1, 0, 0);
    g.font = Math.round(textSize() * pxPerMm) + "px " + tx.font;
    g.fillStyle = tx.color;
    g.textAlign = "center";
    g.textBaseline = "middle";
    g.fillText(tx.value, (tx.cx - shiftX) * pxPerMm, (tx.cy - shiftY) * pxPerMm);
  }
}

let screenPxPerMm = 1;
function layout() {
  if (!design.width || !design.height) { stage.hidden = true; return; }
  stage.hidden = false;
  const availWidth = stage.parentElement.clientWidth;
  const availHeight = Math.max(200, window.innerHeight * DESIGN_MAX_HEIGHT_SHARE);
  const cssPerMm = Math.min(availWidth / design.width, availHeight / design.height);
  const cssW = Math.floor(design.width * cssPerMm), cssH = Math.floor(design.height * cssPerMm);
  const dpr = window.devicePixelRatio || 1;
  stage.style.width = cssW + "px";
  stage.style.height = cssH + "px";
  canvas.width = Math.round(cssW * dpr);
  canvas.height = Math.round(cssH * dpr);
  screenPxPerMm = canvas.width / design.width;
  draw();
}

let drawPending = false;
function draw() {
  if (drawPending) return;
  drawPending = true;
  requestAnimationFrame(() => { drawPending = false; render(canvas, screenPxPerMm, 0, 0); });
}
window.addEventListener("resize", layout);

// ---- the printed picture -------------------------------------------------
// The printer centres the picture on the physical page, but it counts from
// the corner of its printable area, which lies `margin.left` mm right of
// and `margin.top` mm below the paper's corner. Left alone, every print
// would sit that far right of and below the film laid on the paper. So the
// picture we send is the design moved left by `margin.left` and up by
// `margin.top`: its pixel column u shows the design at u + margin.left, and
// the printer puts that column margin.left further right, which is exactly
// where the design (and the film's outline) has it. The strips that the
// shift uncovers on the right and at the bottom stay white.
function composePrint() {
  const out = document.createElement("canvas");
  out.width = Math.round(design.width * OUTPUT_PX_PER_MM);
  out.height = Math.round(design.height * OUTPUT_PX_PER_MM);
  render(out, OUTPUT_PX_PER_MM, margin.left, margin.top);
  return out.toDataURL("image/png");
}

// ---- product, film type and print size ------------------------------------
const selCategory = byId("sel-category"), selBrand = byId("sel-brand");
const selSeries = byId("sel-series"), selModel = byId("sel-model");
const selFilm = byId("sel-film"), selSize = byId("sel-size");
let films = [];

function fill(select, items, label) {
  select.replaceChildren();
  const none = new Option("—", "");
  select.add(none);
  items.forEach((item, i) => select.add(new Option(label(item, i), String(i))));
  select.disabled = items.length === 0;
  select._items = items;
}
const chosen = (select) => (select.value === "" || !select._items ? null : select._items[Number(select.value)]);
const nameOf = (item) => (item && item.name != null ? String(item.name) : item && item.id != null ? String(item.id) : "?");
const idOf = (item) => (item && item.id != null ? String(item.id) : "");

// A catalogue that cannot be reached (or answers no list) says so beside
// its lists, with a retry of the list that failed.
const catalogueDown = byId("catalogue-down");
let retryList = null;
async function loadList(select, path, fields, after) {
  fill(select, [], nameOf);
  let answer = null;
  try {
    answer = await postJson(path, fields);
  } catch (e) {
    answer = null;
  }
  if (!answer) {
    retryList = () => loadList(select, path, fields, after);
    catalogueDown.hidden = false;
    return;
  }
  catalogueDown.hidden = true;
  fill(select, listOf(answer), nameOf);
  if (after) after();
}
if (catalogueDown) byId("btn-catalogue-retry").addEventListener("click", () => { if (retryList) retryList(); });

function clearFrom(select) {
  const chain = [selCategory, selBrand, selSeries, selModel];
  for (let i = chain.indexOf(select); i >= 0 && i < chain.length; ++i) fill(chain[i], [], nameOf);
  setFilms([]);
}

// A model lists its films; a model with a cut file and sizes of its own
// counts as one film without a type name.
function filmsOf(model) {
  const list = listOf(model, "films").filter((f) => f && typeof f === "object");
  if (list.length) return list;
  if (model && (model.file || model.sizes)) return [{ type: "", file: model.file, sizes: model.sizes }];
  return [];
}
const sizesOf = (film) => listOf(film, "sizes").filter((s) => Number(s && s.width) > 0 && Number(s && s.height) > 0);
const sizeLabel = (s) => (s.name ? s.name + " · " : "") + Number(s.width) + " × " + Number(s.height) + " mm";

function setFilms(list) {
  films = list;
  fill(selFilm, films, (f, i) => (f.type ? String(f.type) : f.name ? String(f.name) : "#" + (i + 1)));
  if (films.length) { selFilm.value = "0"; }
  setSizes(films.length ? sizesOf(films[0]) : []);
}

function setSizes(sizes) {
  fill(selSize, sizes, sizeLabel);
  if (sizes.length) selSize.value = "0";
  applySize();
}

let outlineRequest = 0;
async function applySize() {
  const size = chosen(selSize);
  design.width = size ? Number(size.width) : 0;
  design.height = size ? Number(size.height) : 0;
  design.text.cx = design.width / 2;
  design.text.cy = design.height * 0.85;
  restorePicture();
  outline.hidden = true;
  outline.removeAttribute("src");
  layout();
  updateSubmit();
  newDesign();
  const film = chosen(selFilm);
  const route = root.dataset.outline;
  if (!size || !route || !film || !film.file) return;
  const mine = ++outlineRequest;
  try {
    const answer = await postJson(route, { file: String(film.file), width: design.width, height: design.height });
    if (mine !== outlineRequest) return;
    if (answer && typeof answer.data === "string" && answer.data.startsWith("data:image/")) {
      outline.src = answer.data;
      outline.hidden = false;
    }
  } catch (e) {
    if (mine === outlineRequest) failed(e);
  }
}

if (selCategory) {
  selCategory.addEventListener("change", () => {
    clearFrom(selBrand);
    const c = chosen(selCategory);
    if (c) loadList(selBrand, "/api/phone/brandlist", { category_id: idOf(c) });
  });
  selBrand.addEventListener("change", () => {
    clearFrom(selSeries);
    const c = chosen(selCategory), b = chosen(selBrand);
    if (c && b) loadList(selSeries, "/api/phone/serieslist", { category_id: idOf(c), brand_id: idOf(b) });
  });
  selSeries.addEventListener("change", () => {
    clearFrom(selModel);
    const s = chosen(selSeries);
    if (s) loadList(selModel, "/api/phone/modellist", { series_id: idOf(s) });
  });
  selModel.addEventListener("change", () => setFilms(filmsOf(chosen(selModel))));
  loadList(selCategory, "/api/phone/classifylist", {});
} else {
  // Products without a catalogue: the page's own presets.
  const presets = readJson("presets") || [];
  setFilms([{ type: "", sizes: presets }]);
}
selFilm.addEventListener("change", () => setSizes(sizesOf(chosen(selFilm))));
selSize.addEventListener("change", applySize);

// ---- the picture -----------------------------------------------------------
function usePicture(src, revoke) {
  const img = new Image();
  img.onload = () => {
    design.picture = { img, cx: 0, cy: 0, scale: 1, angle: 0 };
    restorePicture();
    draw();
    updateSubmit();
    newDesign();
    if (revoke) URL.revokeObjectURL(src);
  };
  img.onerror = () => sayAt(netStatus, "✕", "error");
  img.src = src;
}

byId("local-file").addEventListener("change", (ev) => {
  const file = ev.target.files && ev.target.files[0];
  if (file) usePicture(URL.createObjectURL(file), true);
});

const netPanel = byId("net-panel");
const netStatus = byId("net-status");
const netPictures = new Map(); // path -> the picture's data URL, once fetched
const fetchNetPicture = async (path) => {
  if (!netPictures.has(path)) {
    const text = (await post("/get_net_img", { img_name: path })).trim();
    if (!text.startsWith("data:image/")) throw new Error("?");
    netPictures.set(path, text);
  }
  return netPictures.get(path);
};
// The thumbnails are the pictures themselves, fetched once the panel opens,
// a few at a time.
let thumbsLoaded = false;
async function loadThumbnails() {
  if (thumbsLoaded) return;
  thumbsLoaded = true;
  const imgs = [...netPanel.querySelectorAll("img[data-path]")];
  const next = async () => {
    for (let img = imgs.shift(); img; img = imgs.shift()) {
      try { img.src = await fetchNetPicture(img.dataset.path); } catch (e) { img.hidden = true; }
    }
  };
  await Promise.all([next(), next(), next()]);
}
byId("btn-net").addEventListener("click", () => {
  netPanel.hidden = !netPanel.hidden;
  if (!netPanel.hidden) loadThumbnails();
});
const picturesRetry = byId("btn-pictures-retry");
if (picturesRetry) picturesRetry.addEventListener("click", () => location.reload());
(function buildNetList() {
  const list = byId("net-list");
  const groups = listOf(netImg);
  for (const group of groups) {
    const images = listOf(group, "images").filter((i) => i && typeof i.path === "string");
    if (!images.length) continue;
    const h = document.createElement("h3");
    h.textContent = group.name != null ? String(group.name) : "";
    list.append(h);
    const row = document.createElement("div");
    row.className = "chips";
    for (const image of images) {
      const b = document.createElement("button");
      b.type = "button";
      b.className = "secondary thumb";
      const thumb = document.createElement("img");
      thumb.alt = "";
      thumb.dataset.path = image.path;
      const caption = document.createElement("span");
      caption.textContent = image.name != null ? String(image.name) : image.path;
      b.append(thumb, caption);
      b.addEventListener("click", async () => {
        sayAt(netStatus, "…");
        try {
          usePicture(await fetchNetPicture(image.path), false);
          sayAt(netStatus, "");
          netPanel.hidden = true;
        } catch (e) {
          sayAt(netStatus, problem(e), "error");
        }
      });
      row.append(b);
    }
    list.append(row);
  }
  netListed = list.children.length > 0;
  byId("btn-net").disabled = !netListed || !design.width;
})();

function zoom(factor) {
  const p = design.picture;
  if (!p) return;
  const fit = fitScale(p.img);
  p.scale = Math.min(fit * MAX_SCALE, Math.max(fit * MIN_SCALE, p.scale * factor));
  draw();
}
byId("btn-zoom-in").addEventListener("click", () => zoom(ZOOM_STEP));
byId("btn-zoom-out").addEventListener("click", () => zoom(1 / ZOOM_STEP));
byId("btn-rotate").addEventListener("click", () => {
  if (design.picture) { design.picture.angle += Math.PI / 2; draw(); }
});
byId("btn-restore").addEventListener("click", () => { restorePicture(); draw(); });

// ---- gestures: one finger (or the mouse) moves, two fingers zoom and turn --
const pointers = new Map();
let gesture = null;

function designPoint(ev) {
  const r = canvas.getBoundingClientRect();
  return { x: ((ev.clientX - r.left) / r.width) * design.width, y: ((ev.clientY - r.top) / r.height) * design.height };
}

function hitsText(pt) {
  const tx = design.text;
  if (!tx.value) return false;
  ctx.setTransform(1, 0, 0, 1, 0, 0);
  ctx.font = Math.round(textSize() * screenPxPerMm) + "px " + tx.font;
  const half = ctx.measureText(tx.value).width / screenPxPerMm / 2;
  return Math.abs(pt.x - tx.cx) <= half && Math.abs(pt.y - tx.cy) <= textSize() * 0.6;
}

function startGesture() {
  const pts = [...pointers.values()];
  const p = design.picture;
  if (pts.length === 1) {
    const target = hitsText(pts[0]) ? design.text : p;
    gesture = target ? { kind: "move", target, from: pts[0], cx: target.cx, cy: target.cy } : null;
  } else if (pts.length === 2 && p) {
    const [a, b] = pts;
    gesture = { kind: "pinch", dist: Math.hypot(b.x - a.x, b.y - a.y) || 1, angle: Math.atan2(b.y - a.y, b.x - a.x),
                scale: p.scale, turn: p.angle, mid: { x: (a.x + b.x) / 2, y: (a.y + b.y) / 2 }, cx: p.cx, cy: p.cy };
  } else {
    gesture = null;
  }
}

canvas.addEventListener("pointerdown", (ev) => {
  if (!design.width) return;
  canvas.setPointerCapture(ev.pointerId);
  pointers.set(ev.pointerId, designPoint(ev));
  startGesture();
});
canvas.addEventListener("pointermove", (ev) => {
  if (!pointers.has(ev.pointerId)) return;
  pointers.set(ev.pointerId, designPoint(ev));
  if (!gesture) return;
  const pts = [...pointers.values()];
  if (gesture.kind === "move" && pts.length === 1) {
    gesture.target.cx = gesture.cx + pts[0].x - gesture.from.x;
    gesture.target.cy = gesture.cy + pts[0].y - gesture.from.y;
  } else if (gesture.kind === "pinch" && pts.length === 2) {
    const [a, b] = pts;
    const p = design.picture, fit = fitScale(p.img);
    const ratio = Math.hypot(b.x - a.x, b.y - a.y) / gesture.dist;
    p.scale = Math.min(fit * MAX_SCALE, Math.max(fit * MIN_SCALE, gesture.scale * ratio));
    p.angle = gesture.turn + Math.atan2(b.y - a.y, b.x - a.x) - gesture.angle;
    p.cx = gesture.cx + (a.x + b.x) / 2 - gesture.mid.x;
    p.cy = gesture.cy + (a.y + b.y) / 2 - gesture.mid.y;
  }
  draw();
});
const endPointer = (ev) => {
  if (!pointers.delete(ev.pointerId)) return;
  startGesture();
};
canvas.addEventListener("pointerup", endPointer);
canvas.addEventListener("pointercancel", endPointer);
canvas.addEventListener("wheel", (ev) => {
  if (!design.picture) return;
  ev.preventDefault();
  zoom(ev.deltaY < 0 ? ZOOM_STEP : 1 / ZOOM_STEP);
}, { passive: false });

// ---- text ------------------------------------------------------------------
const inText = byId("in-text"), selFont = byId("sel-font"), selColor = byId("sel-color");
const takeText = () => {
  design.text.value = inText.value;
  design.text.font = selFont.value;
  design.text.color = selColor.value;
  draw();
  updateSubmit();
  newDesign();
};
inText.addEventListener("input", takeText);
selFont.addEventListener("change", takeText);
selColor.addEventListener("input", takeText);

// ---- submit ----------------------------------------------------------------
function updateSubmit() {
  const ready = design.width > 0;
  for (const el of TOOLS) el.disabled = !ready;
  byId("btn-net").disabled = !ready || !netListed;
  byId("local-file").closest("label").classList.toggle("disabled", !ready);
  for (const id of ["first-step", "tools-first"]) {
    byId(id).hidden = ready;
    byId(id).textContent = kind === "other" ? t.customer.chooseSizeFirst : t.customer.chooseModelFirst;
  }
  const hasContent = !!(design.picture || design.text.value);
  submitFirst.hidden = !ready || hasContent || printed;
  submitFirst.textContent = t.customer.addPictureFirst;
  btnSubmit.disabled = submitting || printed || !ready || !hasContent;
  // After a failure "try again" stands in for it.
  btnSubmit.hidden = printed || !btnRetry.hidden;
}

// Any change of the design after a print makes a new one to print.
function newDesign() {
  if (!printed || submitting) return;
  printed = false;
  btnRetry.hidden = true;
  ticket.hidden = true;
  sayAt(feedback, "");
  updateSubmit();
}

byId("btn-another").addEventListener("click", () => {
  newDesign();
  btnSubmit.focus();
});

// What went wrong, in the customer's words.
function printProblem(e) {
  if (e instanceof common.StatusError) {
    // The shop (its printer, its disk) or this phone's share failed, not
    // the picture: said in words the customer can act on.
    const reason = { printer: "notReady", quota: "storedTooMuch", disk: "diskFull" }[e.header(PRINT_FAILURE_HEADER)];
    if (reason) return t.customer[reason];
    if (e.status === 413) return t.customer.tooLarge;
    if (e.status === 503) return t.customer.busy;
    return t.customer.printFailed + " (" + e.status + ")";
  }
  return e instanceof common.TimeoutError ? t.main.timeout : t.customer.networkError;
}

async function submit() {
  // One job per tap: taps while a job is on its way send nothing.
  if (submitting || btnSubmit.disabled) return;
  submitting = true;
  btnRetry.hidden = true;
  updateSubmit();
  ticket.hidden = true;
  sayAt(feedback, t.customer.sending);
  try {
    const image = composePrint();
    const answer = await common.request("/photo/print", { width: design.width, height: design.height, image },
      PRINT_TIMEOUT_MS);
    let result = null;
    try { result = JSON.parse(answer.text); } catch (e) { /* handled below */ }
    if (!result || result.ret !== 0) throw new Error(result && result.info ? result.info : "?");
    // The answer names this job's own ticket; asking afterwards could give
    // the number of another phone's job.
    const number = answer.header("X-Ticket-Number") || (await post("/photo/print_number", {})).trim();
    const held = answer.header("X-Ticket-State") === "held";
    byId("ticket-next").textContent = held ? t.customer.showAtCounter : t.customer.printingNow;
    byId("ticket-text").textContent = t.main.printCode + number + t.main.confirmPrint;
    byId("ticket-number").textContent = number;
    const link = byId("ticket-link"), href = answer.header("X-Ticket-Link");
    link.hidden = !href;
    if (href) link.href = href;
    printed = true;
    ticket.hidden = false;
    sayAt(feedback, t.main.submitOK, "ok");
    ticket.scrollIntoView({ block: "nearest" });
    ticket.focus({ preventScroll: true });
  } catch (e) {
    // The design stays as it was; the customer may simply try again.
    sayAt(feedback, printProblem(e), "error");
    btnRetry.hidden = false;
    // Both the message and "try again" in view, the design above them.
    btnRetry.scrollIntoView({ block: "center" });
  } finally {
    submitting = false;
    updateSubmit();
  }
}
btnSubmit.addEventListener("click", submit);
btnRetry.addEventListener("click", submit);

updateSubmit();
layout();
