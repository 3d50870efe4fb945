// The management page's printer box and today's event lines, refreshed
// while the page is open.
import * as common from "./common.js";
import { showHeadPrinter } from "./manage.js";

const t = common.texts;
const PRINTER_REFRESH_MS = 5000;
const EVENTS_REFRESH_MS = 10000;

const byId = (id) => document.getElementById(id);

const getJson = (path) => common.getJson(path, { cache: "no-store" });

async function refreshPrinter() {
  try {
    const p = await getJson("/manage/printer");
    showHeadPrinter(p);  // manage.js: the header's state
    const state = byId("printer-state");
    byId("printer-name").textContent = p.name || t.manage_printer.noPrinter;
    state.hidden = !p.name;
    state.className = "pill " + p.state;
    state.textContent = t.manage_printer[p.state] || p.state;
    const why = p.reasons.join(", ") + (p.message ? (p.reasons.length ? " — " : "") + p.message : "");
    byId("printer-reasons").textContent = why;
    byId("printer-reasons").hidden = !why;
    byId("printer-rejecting").hidden = p.accepting;
    byId("printer-failure").hidden = !p.failure;
    if (p.failure) {
      byId("failure-time").textContent = p.failure.time;
      byId("failure-reason").textContent = p.failure.reason;
    }
  } catch (e) {
    // the next refresh tries again
  }
}

async function refreshEvents() {
  try {
    const { lines } = await getJson("/manage/events");
    const list = byId("event-lines");
    // Newest first: the end of the day is what the administrator looks for.
    list.replaceChildren(...lines.slice().reverse().map((line) => {
      const li = document.createElement("li");
      li.textContent = line;
      return li;
    }));
    byId("no-events").hidden = lines.length > 0;
  } catch (e) {
    // the next refresh tries again
  }
}

function every(ms, refresh) {
  refresh();
  setInterval(() => { if (!document.hidden) refresh(); }, ms);
}
every(PRINTER_REFRESH_MS, refreshPrinter);
every(EVENTS_REFRESH_MS, refreshEvents);
