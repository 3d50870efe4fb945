// The ticket's own page: asks the service every few seconds how the job
// stands and says it in the shop's language. Needs texts.js and common.js.
"use strict";
(function () {
  const POLL_MS = 4000;
  const STATES = { waiting: "stateWaiting", printing: "statePrinting", printed: "statePrinted", removed: "stateRemoved" };
  const root = document.documentElement;
  const t = common.pageTexts("customer", Number(root.dataset.lang));
  common.applyTexts(t, "ticketTitle");
  const state = document.getElementById("state");

  function show(name) {
    state.dataset.state = name;
    state.textContent = t[STATES[name]] || "";
  }
  show(state.dataset.state);

  async function poll() {
    // A printed or removed job stays so.
    if (document.hidden || state.dataset.state === "printed" || state.dataset.state === "removed") return;
    try {
      const res = await fetch("/photo/ticket/state?t=" + encodeURIComponent(root.dataset.token), { cache: "no-store" });
      if (!res.ok) return;
      const answer = await res.json();
      if (STATES[answer.state] && answer.state !== state.dataset.state) show(answer.state);
    } catch (e) {
      // the next poll tries again
    }
  }
  setInterval(poll, POLL_MS);
})();
