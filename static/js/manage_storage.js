// The database's storage: size, free space and its warning, removing old
// pictures with progress (after a question that says how many jobs it
// empties), and the backup download.
import * as common from "./common.js";
import { ask, showResult, failureText } from "./manage.js";

const { fill } = common;
const t = common.texts;
const STORAGE_POLL_MS = 1000;

function megabytes(bytes) {
  const mb = bytes / (1024 * 1024);
  return mb >= 1024 ? `${(mb / 1024).toFixed(1)} GB` : `${mb.toFixed(1)} MB`;
}

const progressLine = document.getElementById("remove-progress");
let storageTimer = null;

async function refreshStorage() {
  let working = false;
  try {
    const res = await fetch("/manage/storage");
    if (!res.ok || res.redirected) return;
    const s = await res.json();
    document.getElementById("db-size").textContent = megabytes(s.database_bytes);
    document.getElementById("free-space").textContent = megabytes(s.free_bytes);
    document.getElementById("low-space").hidden = !s.low_space;
    document.getElementById("keep-days").textContent =
      s.keep_days > 0 ? t.manage_storage.keepDays.replace("{days}", s.keep_days) : t.manage_storage.keepAll;
    const w = s.work;
    working = w.phase === "removing" || w.phase === "vacuum";
    progressLine.hidden = w.phase === "idle";
    progressLine.querySelector("progress").value = w.percent;
    progressLine.querySelector("span").textContent =
      w.phase === "removing" ? `${t.manage_storage.removing} ${w.percent}%`
      : w.phase === "vacuum" ? `${t.manage_storage.vacuum} ${w.percent}%`
      : w.phase === "done" ? `${t.manage_storage.removedJobs} ${w.removed}`
      : w.phase === "failed" ? t.manage.removalFailed : "";
    progressLine.dataset.phase = w.phase;
  } catch {
    // shown again at the next look
  } finally {
    clearTimeout(storageTimer);
    storageTimer = setTimeout(refreshStorage, working ? STORAGE_POLL_MS : 10 * STORAGE_POLL_MS);
  }
}

const removeForm = document.getElementById("remove-form");
const removeResult = document.getElementById("remove-result");
removeForm.addEventListener("submit", async (event) => {
  event.preventDefault();
  const button = removeForm.querySelector("button[type=submit]");
  const days = removeForm.elements.days.value.trim();
  if (!/^\d+$/.test(days)) return removeForm.elements.days.reportValidity();
  button.disabled = true;
  try {
    const res = await fetch("/manage/removable?" + new URLSearchParams({ days }), { cache: "no-store" });
    if (!res.ok || res.redirected) throw new common.StatusError(res.status, res.headers);
    const { jobs } = await res.json();
    if (jobs === 0) return showResult(removeResult, fill(t.manage.nothingToRemove, { days }));
    if (!(await ask(fill(t.manage.askRemovePictures, { n: jobs, days }), t.manage_storage.remove))) return;
    showResult(removeResult, "");
    const answer = JSON.parse(await common.post("/manage/remove_pictures", { days }));
    if (answer.ret !== 0) return showResult(removeResult, t.manage_storage.busy, true);
    progressLine.hidden = false;
    progressLine.dataset.phase = "removing";
    await refreshStorage();
  } catch (e) {
    showResult(removeResult, failureText(e), true);
  } finally {
    button.disabled = false;
  }
});

refreshStorage();
