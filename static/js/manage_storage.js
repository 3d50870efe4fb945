// The database's storage: size, free space and its warning, removing old
// pictures with progress, and the backup download. Needs manage.js (show,
// showError).
"use strict";
const storageTexts = common.pageTexts("manage_storage", Number(document.body.dataset.lang));
common.applyTexts(storageTexts, "");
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
      s.keep_days > 0 ? storageTexts.keepDays.replace("{days}", s.keep_days) : storageTexts.keepAll;
    const w = s.work;
    working = w.phase === "removing" || w.phase === "vacuum";
    progressLine.hidden = w.phase === "idle";
    progressLine.querySelector("progress").value = w.percent;
    progressLine.querySelector("span").textContent =
      w.phase === "removing" ? `${storageTexts.removing} ${w.percent}%`
      : w.phase === "vacuum" ? `${storageTexts.vacuum} ${w.percent}%`
      : w.phase === "done" ? `${storageTexts.removedJobs} ${w.removed}`
      : w.phase === "failed" ? `${t.failed}: ${w.error}` : "";
    progressLine.dataset.phase = w.phase;
  } catch {
    // shown again at the next look
  } finally {
    clearTimeout(storageTimer);
    storageTimer = setTimeout(refreshStorage, working ? STORAGE_POLL_MS : 10 * STORAGE_POLL_MS);
  }
}

document.getElementById("remove-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  try {
    const answer = JSON.parse(await common.post("/manage/remove_pictures", new FormData(event.target)));
    if (answer.ret !== 0) show(storageTexts.busy, true);
    progressLine.hidden = false;
    progressLine.dataset.phase = "removing";
    await refreshStorage();
  } catch (e) {
    showError(e);
  }
});

refreshStorage();
