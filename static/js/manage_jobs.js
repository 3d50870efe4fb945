// The job list at any size: newest first a page at a time, older pages on
// demand, one ticket number, held jobs alone, and new held jobs arriving
// while the page is open (with the number waiting and an optional sound).
import * as common from "./common.js";
import { header, labelJob, showResult, failureText } from "./manage.js";

const t = common.texts;
const POLL_MS = 1000; // a held job shows within 2 s
const SOUND_KEY = "corvanta.manage.sound";

const jobList = document.querySelector(".jobs");
const pageSize = Number(jobList.dataset.page) || 50;
const olderButton = document.getElementById("older");
const heldOnly = document.getElementById("held-only");
const soundOn = document.getElementById("sound-on");
const showAll = document.getElementById("show-all");
const findNumber = document.getElementById("find-number");
soundOn.checked = localStorage.getItem(SOUND_KEY) === "1";

// What the list shows: {held, number}; the newest id seen, for the poll.
let filter = { held: false, number: "" };
let newestId = 0;

function shownIds() {
  return [...jobList.querySelectorAll(".job")].map((li) => Number(li.dataset.id));
}

function text(tag, className, content) {
  const el = document.createElement(tag);
  if (className) el.className = className;
  if (content !== undefined) el.textContent = content;
  return el;
}

// One row: the page's blank <template id="job-row"> filled in, as the
// page renders the rows of its first page.
const rowTemplate = document.getElementById("job-row").content.firstElementChild;
function jobItem(job) {
  const li = rowTemplate.cloneNode(true);
  li.dataset.id = job.id;
  li.dataset.number = job.number;
  if (job.removed) {
    li.querySelector(".thumb").remove();
  } else {
    const link = li.querySelector(".thumb");
    link.href = job.img;
    link.querySelector("img").src = job.thumb;
  }
  li.querySelector(".no-picture").hidden = !job.removed;
  li.querySelector(".job-number").firstChild.textContent = `#${job.number} `;
  li.querySelector(".size").textContent = `${job.width} × ${job.height} mm`;
  const state = li.querySelector(".job-state");
  state.classList.toggle("printed", Boolean(job.printed));
  state.dataset.printed = job.printed ? "1" : "";
  li.querySelector(".created").textContent = job.create_time || "";
  li.querySelector(".updated").textContent = job.update_time || "";
  li.querySelector(".confirmed").hidden = !job.update_time;
  li.querySelector(".job-actions").hidden = Boolean(job.removed);
  for (const button of li.querySelectorAll("button")) button.dataset.id = job.id;
  labelJob(li);
  return li;
}

function query(extra) {
  const q = new URLSearchParams(extra);
  if (filter.held) q.set("held", "1");
  if (filter.number !== "") q.set("number", filter.number);
  return q;
}

function fetchJobs(extra) {
  return common.getJson("/manage/jobs?" + query(extra), { headers: { Accept: "application/json" } });
}

const setWaiting = (n) => header.setWaiting(n);
const listResult = document.getElementById("list-result");
const showError = (e) => showResult(listResult, failureText(e), true);

function showEmpty() {
  if (jobList.querySelector(".job")) return;
  const empty = text("li", "empty", filter.number !== "" ? t.manage_jobs.noMatch : t.manage.none);
  jobList.append(empty);
}

// Replaces the list with the newest page of what the filter shows.
async function reload() {
  const answer = await fetchJobs({ limit: pageSize });
  jobList.replaceChildren(...answer.jobs.map(jobItem));
  showEmpty();
  setWaiting(answer.waiting);
  olderButton.hidden = answer.jobs.length < pageSize;
  showAll.hidden = !filter.held && filter.number === "";
}

olderButton.addEventListener("click", async () => {
  const ids = shownIds();
  if (!ids.length) return;
  olderButton.disabled = true;
  try {
    const answer = await fetchJobs({ before: Math.min(...ids), limit: pageSize });
    jobList.append(...answer.jobs.map(jobItem));
    olderButton.hidden = answer.jobs.length < pageSize;
  } catch (e) {
    showError(e);
  } finally {
    olderButton.disabled = false;
  }
});

document.getElementById("find-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  filter.number = findNumber.value.trim();
  try {
    await reload();
  } catch (e) {
    showError(e);
  }
});

heldOnly.addEventListener("change", async () => {
  filter.held = heldOnly.checked;
  try {
    await reload();
  } catch (e) {
    showError(e);
  }
});

showAll.addEventListener("click", async () => {
  filter = { held: false, number: "" };
  heldOnly.checked = false;
  findNumber.value = "";
  try {
    await reload();
  } catch (e) {
    showError(e);
  }
});

soundOn.addEventListener("change", () => {
  localStorage.setItem(SOUND_KEY, soundOn.checked ? "1" : "0");
  if (soundOn.checked) beep(); // lets the browser allow sound from now on
});

let audio = null;
function beep() {
  try {
    audio = audio || new AudioContext();
    const tone = audio.createOscillator();
    const gain = audio.createGain();
    tone.frequency.value = 880;
    gain.gain.value = 0.2;
    tone.connect(gain).connect(audio.destination);
    tone.start();
    tone.stop(audio.currentTime + 0.2);
  } catch {
    // no sound on this browser
  }
}

// New held jobs since the newest seen go on top of the list (unless a
// ticket number is being looked at).
async function poll() {
  try {
    const q = new URLSearchParams({ after: newestId, held: "1", limit: pageSize });
    const res = await fetch("/manage/jobs?" + q);
    if (res.ok && !res.redirected) {
      const answer = await res.json();
      setWaiting(answer.waiting);
      if (answer.jobs.length) {
        newestId = Math.max(newestId, ...answer.jobs.map((j) => j.id));
        if (filter.number === "") {
          const known = new Set(shownIds());
          const fresh = answer.jobs.filter((j) => !known.has(j.id));
          jobList.querySelector(".empty")?.remove();
          jobList.prepend(...fresh.map(jobItem));
        }
        if (soundOn.checked) beep();
      }
    }
  } catch {
    // the next poll tries again
  }
  setTimeout(poll, POLL_MS);
}

// The first page of jobs comes rendered in the page.
jobList.querySelectorAll(".job").forEach(labelJob);
newestId = Math.max(0, ...shownIds());
olderButton.hidden = shownIds().length < pageSize;
setTimeout(poll, POLL_MS);
