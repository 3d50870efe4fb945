// The ticket's own page: asks the service every few seconds how the job
// stands and says it in the shop's language.
import { texts as t } from "./common.js";

const POLL_MS = 4000;
const root = document.documentElement;
const STATES = {
  waiting: t.customer.stateWaiting,
  printing: t.customer.statePrinting,
  printed: t.customer.statePrinted,
  removed: t.customer.stateRemoved,
};
const state = document.getElementById("state");

function show(name) {
  state.dataset.state = name;
  state.textContent = STATES[name] || "";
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
