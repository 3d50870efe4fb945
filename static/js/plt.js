// Uploads the plotter file with a progress bar, then follows the send to the
// cutter by asking /progress about twice a second until it reaches 100.
// Needs texts.js and common.js.
"use strict";
(function () {
  const POLL_MS = 500;
  // The service marks a refused file with this header; its text is the message.
  const REFUSED_HEADER = "X-Upload-Refused";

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

  let timer = null;
  function follow() {
    clearInterval(timer);
    timer = setInterval(async () => {
      try {
        const res = await fetch("/progress", { cache: "no-store" });
        const v = parseInt(await res.text(), 10);
        if (isNaN(v)) return;
        setBar(sendBar, sendPct, v);
        if (v >= 100) {
          clearInterval(timer);
          say(t.done, false);
          submit.disabled = false;
        }
      } catch (e) {
        // the next poll tries again
      }
    }, POLL_MS);
  }

  form.addEventListener("submit", async (ev) => {
    ev.preventDefault();
    const data = new FormData(form);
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
      if (refused === "port" || refused === "folder-full") {
        say(refused === "port" ? t.portRefused : t.folderFull, true);
        submit.disabled = false;
      } else if (answer.status === 200 && refused) {
        say(answer.text.trim(), true);
        submit.disabled = false;
      } else if (answer.status === 200) {
        setBar(uploadBar, uploadPct, 100);
        follow();
      } else {
        say(t.failed + " (" + answer.status + ")", true);
        submit.disabled = false;
      }
    } catch (e) {
      say(t.failed, true);
      submit.disabled = false;
    }
  });
})();
