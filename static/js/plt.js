// Uploads the plotter file with a progress bar, then follows the send to the
// cutter by asking /progress about twice a second until it reaches 100.
// Lists the sends under way (each can be cancelled) and the files of the plt
// folder, each of which can be sent again with one tap.
import * as common from "./common.js";

const t = common.texts;
const POLL_MS = 500;
const SENDS_POLL_MS = 1000;
const DEFAULT_PORT = "com1"; // the service's, for a form that names none
// The service marks a refused file with this header; its text is the message.
const REFUSED_HEADER = "X-Upload-Refused";
const MAX_UPLOAD_BYTES = 16 << 20; // the service refuses larger files (413)
// The answer that starts a send carries its token: only this browser (or a
// logged-in owner) may cancel the send, with the token kept here by port.
const TOKEN_HEADER = "X-Send-Token";
const tokenKey = (port) => "plt-send-token:" + port;
function keepToken(port, token) {
  try {
    if (token) localStorage.setItem(tokenKey(port), token);
  } catch (e) {
    // no storage: the send can still be cancelled by the owner
  }
}
function tokenOf(port) {
  try {
    return localStorage.getItem(tokenKey(port));
  } catch (e) {
    return null;
  }
}

// The port and baud rate last used on this phone.
const STORED = { com: "plt.com", boderate: "plt.boderate" };

const byId = (id) => document.getElementById(id);
const form = byId("plt-form");
const com = byId("com");
const other = byId("com-other");
const submit = byId("submit");
const status = byId("status");
const message = byId("message");
const uploadBar = byId("upload-bar");
const uploadPct = byId("upload-pct");
const baud = byId("boderate");
other.placeholder = t.plt.portName + " (com1)";

const chosenPort = () => com.value || other.value.trim();
function remember() {
  try {
    localStorage.setItem(STORED.com, chosenPort());
    localStorage.setItem(STORED.boderate, baud.value);
  } catch (e) { /* a browser that keeps nothing: the defaults */ }
}
(function restore() {
  let port = null, rate = null;
  try { port = localStorage.getItem(STORED.com); rate = localStorage.getItem(STORED.boderate); } catch (e) { return; }
  if (rate && [...baud.options].some((o) => o.value === rate)) baud.value = rate;
  if (!port) return;
  if ([...com.options].some((o) => o.value === port)) com.value = port;
  else { com.value = ""; other.value = port; }
})();

function showOther() {
  other.hidden = com.value !== "";
  if (!other.hidden) other.focus();
  remember();
  labelSendAgain();
}
com.addEventListener("change", showOther);
other.addEventListener("input", () => { remember(); labelSendAgain(); });
baud.addEventListener("change", remember);
other.hidden = com.value !== "";

function setBar(bar, out, value) {
  bar.value = Math.max(0, Math.min(100, value));
  out.textContent = value + "%";
}

function say(text, isError) {
  message.textContent = text;
  message.className = isError ? "message error" : "message";
  message.hidden = false;
}

const REFUSALS = { port: t.plt.portRefused, "folder-full": t.plt.folderFull, busy: t.plt.busy, format: t.plt.formatError };

let timer = null;
// The ports with a send under way, as the last poll of /plt/sends saw them.
let busyPorts = new Set();
let busyAsOf = 0; // when that poll was asked
let cancellingPorts = new Set();

// Follows the send to `port`: done once /progress reaches 100 and the port
// is free again; a port freed short of 100 was cancelled or failed.
function follow(port) {
  clearInterval(timer);
  busyPorts.add(port);
  cancellingPorts.delete(port);
  const since = Date.now();
  timer = setInterval(async () => {
    try {
      const asked = Date.now();
      const res = await fetch("/progress", { cache: "no-store" });
      const v = parseInt(await res.text(), 10);
      if (isNaN(v)) return;
      // Only a poll of the sends asked after the send began, and before
      // this progress, can say that the send had ended.
      const sending = busyPorts.has(port) || busyAsOf <= since || busyAsOf >= asked;
      if (sending) return;
      clearInterval(timer);
      if (v >= 100) say(t.plt.done, false);
      else say(cancellingPorts.has(port) ? t.plt.cancelled : t.plt.failed, !cancellingPorts.has(port));
      submit.disabled = false;
    } catch (e) {
      // the next poll tries again
    }
  }, POLL_MS);
}

form.addEventListener("submit", async (ev) => {
  ev.preventDefault();
  const data = new FormData(form);
  const chosen = data.get("file");
  if (chosen && chosen.size > MAX_UPLOAD_BYTES) {
    say(t.plt.tooLarge, true);
    return;
  }
  const port = chosenPort();
  if (port) data.set("com", port);
  else data.delete("com");

  clearInterval(timer);
  status.hidden = false;
  message.hidden = true;
  setBar(uploadBar, uploadPct, 0);
  submit.disabled = true;
  // A refused upload leaves no bar at 100 %: the bar shows what was kept.
  const refusedUpload = (text) => {
    setBar(uploadBar, uploadPct, 0);
    say(text, true);
    submit.disabled = false;
  };

  try {
    const answer = await common.upload(form.action, data, (pct) => setBar(uploadBar, uploadPct, pct));
    const refused = answer.header(REFUSED_HEADER);
    if (REFUSALS[refused]) {
      refusedUpload(REFUSALS[refused]);
    } else if (answer.status === 200 && refused) {
      refusedUpload(answer.text.trim());
    } else if (answer.status === 413) {
      refusedUpload(t.plt.tooLarge);
    } else if (answer.status === 200) {
      setBar(uploadBar, uploadPct, 100);
      keepToken(port || DEFAULT_PORT, answer.header(TOKEN_HEADER));
      const saved = answer.header("X-Saved-Name");
      if (saved) say(t.plt.savedAs + " " + saved, false);
      follow(port || DEFAULT_PORT);
      refreshSends();
      refreshFiles();
    } else {
      refusedUpload(t.plt.failed + " (" + answer.status + ")");
    }
  } catch (e) {
    refusedUpload(t.plt.failed);
  }
});

// ---- sends under way and the files of the plt folder -----------------------
const sendsBox = byId("sends");
const sendList = byId("send-list");
const fileList = byId("file-list");

function item(what, detail) {
  const li = document.createElement("li");
  const span = document.createElement("span");
  span.className = "what";
  span.textContent = what;
  const small = document.createElement("small");
  small.textContent = detail;
  span.append(small);
  li.append(span);
  return li;
}

function button(label, onClick) {
  const b = document.createElement("button");
  b.type = "button";
  b.className = "secondary";
  b.textContent = label;
  b.addEventListener("click", () => onClick(b));
  return b;
}

async function getJson(path) {
  const res = await fetch(path, { cache: "no-store" });
  if (!res.ok) throw new common.StatusError(res.status, res.headers);
  return res.json();
}

// When this page first saw each send (port and file), for its times.
const sendSeen = new Map();
const clock = (ms) => {
  const s = Math.round(ms / 1000);
  return Math.floor(s / 60) + ":" + String(s % 60).padStart(2, "0");
};
function sendTimes(send, now) {
  const key = send.com + "\n" + send.file;
  if (!sendSeen.has(key)) sendSeen.set(key, { at: now, percent: send.percent });
  const seen = sendSeen.get(key);
  const elapsed = now - seen.at;
  let text = t.plt.elapsed + " " + clock(elapsed);
  // The pace since the page saw the send, which may have begun earlier.
  const done = send.percent - seen.percent;
  if (done > 0 && send.percent < 100) text += " · " + t.plt.remaining + " " + clock((elapsed * (100 - send.percent)) / done);
  return text;
}
let busyFiles = new Set();

async function refreshSends() {
  try {
    const asked = Date.now();
    const { sends } = await getJson("/plt/sends");
    busyPorts = new Set(sends.map((send) => send.com));
    busyFiles = new Set(sends.map((send) => send.file));
    // A send that has ended is forgotten: the same file sent again starts its times anew.
    const current = new Set(sends.map((send) => send.com + "\n" + send.file));
    for (const key of sendSeen.keys()) if (!current.has(key)) sendSeen.delete(key);
    busyAsOf = asked;
    labelSendAgain();
    for (const send of sends) if (send.cancelling) cancellingPorts.add(send.com);
    sendList.replaceChildren(...sends.map((send) => {
      const li = item(send.file, send.com + " · " + send.percent + "% · " + sendTimes(send, asked));
      li.dataset.com = send.com;
      const cancel = button(send.cancelling ? t.plt.cancelling : t.plt.cancel, cancelSend(send.com));
      cancel.disabled = send.cancelling;
      const bar = document.createElement("progress");
      bar.max = 100;
      bar.value = send.percent;
      bar.setAttribute("aria-label", send.file);
      li.append(cancel, bar);
      return li;
    }));
    sendsBox.hidden = sends.length === 0;
  } catch (e) {
    // the next poll tries again
  }
}

const cancelSend = (port) => async (b) => {
  b.disabled = true;
  b.textContent = t.plt.cancelling;
  try {
    const fields = { com: port };
    const token = tokenOf(port);
    if (token) fields.token = token;
    await common.post("/plt/cancel", fields);
    clearInterval(timer);
    say(t.plt.cancelled, false);
    submit.disabled = false;
  } catch (e) {
    // already over: the list shows it on its next poll
  }
  refreshSends();
};

// "Cut again" names the port it will use, and is off for a file being cut.
function labelSendAgain() {
  const port = chosenPort() || DEFAULT_PORT;
  for (const b of fileList.querySelectorAll("button.again")) {
    const cutting = busyFiles.has(b.dataset.name);
    b.textContent = cutting ? t.plt.beingCut : t.plt.sendAgain + " (" + port + ")";
    b.disabled = cutting;
  }
}

const bytes = new Intl.NumberFormat(document.documentElement.lang);
const dates = new Intl.DateTimeFormat(document.documentElement.lang,
  { year: "numeric", month: "2-digit", day: "2-digit", hour: "2-digit", minute: "2-digit" });

async function refreshFiles() {
  try {
    const { files } = await getJson("/plt/files");
    fileList.replaceChildren(...files.map((f) => {
      const li = item(f.name, dates.format(new Date(f.time * 1000)) + " · " + bytes.format(f.size) + " B");
      const actions = document.createElement("span");
      actions.className = "actions";
      const again = button(t.plt.sendAgain, () => sendAgain(f.name));
      again.classList.add("again");
      again.dataset.name = f.name;
      actions.append(button(t.plt.preview, () => showPreview(f.name)), again);
      li.append(actions);
      return li;
    }));
    labelSendAgain();
    byId("no-files").hidden = files.length > 0;
  } catch (e) {
    // shown again on the next upload
  }
}

async function sendAgain(name) {
  const port = chosenPort();
  const fields = { name, boderate: baud.value };
  if (port) fields.com = port;
  clearInterval(timer);
  status.hidden = false;
  message.hidden = true;
  setBar(uploadBar, uploadPct, 100);
  try {
    const answer = await common.request("/plt/resend", fields);
    keepToken(port || DEFAULT_PORT, answer.header(TOKEN_HEADER));
    submit.disabled = true;
    follow(port || DEFAULT_PORT);
  } catch (e) {
    const refused = e instanceof common.StatusError ? e.header(REFUSED_HEADER) : null;
    say(REFUSALS[refused] || t.plt.failed + (e.status ? " (" + e.status + ")" : ""), true);
  }
  refreshSends();
}

// The file's outline as the service draws it, before it is cut.
const preview = byId("preview"), previewImg = byId("preview-img"), previewNone = byId("preview-none");
async function showPreview(name) {
  preview.hidden = false;
  byId("preview-title").textContent = t.plt.preview + ": " + name;
  previewImg.hidden = true;
  previewNone.hidden = true;
  try {
    const answer = await getJson("/plt/preview?name=" + encodeURIComponent(name));
    previewImg.src = answer.data;
    previewImg.alt = t.plt.preview + ": " + name;
    previewImg.hidden = false;
  } catch (e) {
    previewNone.hidden = false;
  }
  preview.scrollIntoView({ block: "nearest" });
}

refreshSends();
refreshFiles();
setInterval(() => { if (!document.hidden) refreshSends(); }, SENDS_POLL_MS);
