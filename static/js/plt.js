// Uploads the plotter file with a progress bar, then follows the send to the
// cutter by asking /progress about twice a second until it reaches 100.
// Lists the sends under way (each can be cancelled) and the files of the plt
// folder, each of which can be sent again with one tap.
// Needs texts.js and common.js.
"use strict";
(function () {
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

  const t = common.pageTexts("plt", Number(document.documentElement.dataset.lang));
  common.applyTexts(t);

  const byId = (id) => document.getElementById(id);
  const form = byId("plt-form");
  const com = byId("com");
  const other = byId("com-other");
  const submit = byId("submit");
  const status = byId("status");
  const message = byId("message");
  const uploadBar = byId("upload-bar");
  const uploadPct = byId("upload-pct");
  const sendBar = byId("send-bar");
  const sendPct = byId("send-pct");
  other.placeholder = t.portName + " (com1)";

  function showOther() {
    other.hidden = com.value !== "";
    if (!other.hidden) other.focus();
  }
  com.addEventListener("change", showOther);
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

  const REFUSALS = { port: t.portRefused, "folder-full": t.folderFull, busy: t.busy };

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
        if (sending || v >= 100) setBar(sendBar, sendPct, v);
        if (sending) return;
        clearInterval(timer);
        if (v >= 100) say(t.done, false);
        else say(cancellingPorts.has(port) ? t.cancelled : t.failed, !cancellingPorts.has(port));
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
      say(t.tooLarge, true);
      return;
    }
    const port = com.value || other.value.trim();
    if (port) data.set("com", port);
    else data.delete("com");

    clearInterval(timer);
    status.hidden = false;
    message.hidden = true;
    setBar(uploadBar, uploadPct, 0);
    setBar(sendBar, sendPct, 0);
    submit.disabled = true;

    try {
      const answer = await common.upload(form.action, data, (pct) => setBar(uploadBar, uploadPct, pct));
      const refused = answer.header(REFUSED_HEADER);
      if (REFUSALS[refused]) {
        say(REFUSALS[refused], true);
        submit.disabled = false;
      } else if (answer.status === 200 && refused) {
        say(answer.text.trim(), true);
        submit.disabled = false;
      } else if (answer.status === 413) {
        say(t.tooLarge, true);
        submit.disabled = false;
      } else if (answer.status === 200) {
        setBar(uploadBar, uploadPct, 100);
        keepToken(port || DEFAULT_PORT, answer.header(TOKEN_HEADER));
        follow(port || DEFAULT_PORT);
        refreshSends();
        refreshFiles();
      } else {
        say(t.failed + " (" + answer.status + ")", true);
        submit.disabled = false;
      }
    } catch (e) {
      say(t.failed, true);
      submit.disabled = false;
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

  async function refreshSends() {
    try {
      const asked = Date.now();
      const { sends } = await getJson("/plt/sends");
      busyPorts = new Set(sends.map((send) => send.com));
      busyAsOf = asked;
      for (const send of sends) if (send.cancelling) cancellingPorts.add(send.com);
      sendList.replaceChildren(...sends.map((send) => {
        const li = item(send.file, send.com + " · " + send.percent + "%");
        li.dataset.com = send.com;
        const cancel = button(send.cancelling ? t.cancelling : t.cancel, cancelSend(send.com));
        cancel.disabled = send.cancelling;
        const bar = document.createElement("progress");
        bar.max = 100;
        bar.value = send.percent;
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
    b.textContent = t.cancelling;
    try {
      const fields = { com: port };
      const token = tokenOf(port);
      if (token) fields.token = token;
      await common.post("/plt/cancel", fields);
      clearInterval(timer);
      say(t.cancelled, false);
      submit.disabled = false;
    } catch (e) {
      // already over: the list shows it on its next poll
    }
    refreshSends();
  };

  async function refreshFiles() {
    try {
      const { files } = await getJson("/plt/files");
      fileList.replaceChildren(...files.map((f) => {
        const li = item(f.name, Math.ceil(f.size / 1024) + " KB");
        li.append(button(t.sendAgain, () => sendAgain(f.name)));
        return li;
      }));
      byId("no-files").hidden = files.length > 0;
    } catch (e) {
      // shown again on the next upload
    }
  }

  async function sendAgain(name) {
    const port = com.value || other.value.trim();
    const fields = { name, boderate: byId("boderate").value };
    if (port) fields.com = port;
    clearInterval(timer);
    status.hidden = false;
    message.hidden = true;
    setBar(uploadBar, uploadPct, 100);
    setBar(sendBar, sendPct, 0);
    try {
      const answer = await common.request("/plt/resend", fields);
      keepToken(port || DEFAULT_PORT, answer.header(TOKEN_HEADER));
      submit.disabled = true;
      follow(port || DEFAULT_PORT);
    } catch (e) {
      const refused = e instanceof common.StatusError ? e.header(REFUSED_HEADER) : null;
      say(REFUSALS[refused] || t.failed + (e.status ? " (" + e.status + ")" : ""), true);
    }
    refreshSends();
  }

  refreshSends();
  refreshFiles();
  setInterval(() => { if (!document.hidden) refreshSends(); }, SENDS_POLL_MS);
})();
