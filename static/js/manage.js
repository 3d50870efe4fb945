// The management page: a header with what waits and the printer's state
// (also in the tab's title), its sections one at a time, and every action's
// answer next to the button that was pressed, in the page's language.
// Needs texts.js and common.js.
"use strict";
const lang = Number(document.body.dataset.lang);
const t = common.pageTexts("manage", lang);
const ownerTexts = common.pageTexts("manage_owner", lang);
common.applyTexts(t);
common.applyTexts(ownerTexts, "");
document.getElementById("views").setAttribute("aria-label", ownerTexts.sections);

// "{name}" in a text replaced by the value of that name.
function fill(text, values) {
  return text.replace(/\{(\w+)\}/g, (all, name) => (name in values ? String(values[name]) : all));
}

// An answer shown in the result line beside an action's button.
function showResult(line, text, isError) {
  line.textContent = text;
  line.classList.toggle("error", Boolean(isError));
  line.classList.toggle("ok", !isError);
}

// What a failed request means to the administrator; a print the printer
// refused names the printer's state.
function failureText(e) {
  if (e instanceof common.StatusError) {
    if (e.header("X-Print-Failure") === "printer") return fill(ownerTexts.printerNotReady, { state: header.printerState() });
    return fill(ownerTexts.serverError, { status: e.status });
  }
  return ownerTexts.networkError;
}

// The header's state: jobs waiting and the printer, also in the title.
const header = (function () {
  let waiting = Number(document.getElementById("waiting-count").textContent) || 0;
  let printer = "";
  let printerState = "";
  function title() {
    const parts = [fill(ownerTexts.titleWaiting, { n: waiting })];
    if (printer) parts.push(printer);
    parts.push(t.title);
    document.title = parts.join(" · ");
  }
  title();
  return {
    setWaiting(n) {
      waiting = n;
      document.getElementById("waiting-count").textContent = String(n);
      document.getElementById("head-waiting").classList.toggle("some", n > 0);
      title();
    },
    setPrinter(text, state, stateText) {
      printer = text;
      printerState = stateText;
      const pill = document.getElementById("head-printer");
      pill.textContent = text;
      pill.className = "pill " + state;
      title();
    },
    printerState: () => printerState || printer,
  };
})();
header.setWaiting(Number(document.getElementById("waiting-count").textContent) || 0);

// One section at a time, chosen by the address's #name.
const VIEWS = ["jobs", "printer", "storage", "password"];
function showView() {
  const wanted = location.hash.slice(1);
  const name = VIEWS.includes(wanted) ? wanted : "jobs";
  for (const v of VIEWS) document.getElementById("view-" + v).hidden = v !== name;
  for (const link of document.querySelectorAll("#views a")) {
    if (link.dataset.view === name) link.setAttribute("aria-current", "page");
    else link.removeAttribute("aria-current");
  }
}
window.addEventListener("hashchange", showView);
showView();

// Asks before what cannot be undone; resolves to true for yes.
function ask(text, yesLabel) {
  const dialog = document.getElementById("ask");
  document.getElementById("ask-text").textContent = text;
  document.getElementById("ask-ok").textContent = yesLabel;
  dialog.returnValue = "";
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
  });
}

function labelJob(li) {
  const state = li.querySelector(".job-state");
  const printed = state.dataset.printed === "1";
  state.textContent = printed ? t.printed : t.held;
  const confirm = li.querySelector(".confirm");
  confirm.textContent = printed ? t.reprint : t.print;
  // Printing again makes another copy: it looks apart from a first print.
  confirm.classList.toggle("secondary", printed);
  li.querySelector(".remove-job").hidden = printed;
  const img = li.querySelector("img");
  if (img) img.alt = fill(ownerTexts.picture, { number: li.dataset.number });
}

document.querySelectorAll(".job").forEach(labelJob);

async function confirmJob(li, button) {
  const printed = li.querySelector(".job-state").dataset.printed === "1";
  const result = li.querySelector(".result");
  showResult(result, "");
  if (printed && !(await ask(fill(ownerTexts.askReprint, { number: li.dataset.number }), t.reprint))) return;
  button.disabled = true;
  showResult(result, t.working);
  try {
    await common.post("/photo/confirm", { print_id: button.dataset.id });
    showResult(result, ownerTexts.printedNow);
    const state = li.querySelector(".job-state");
    state.dataset.printed = "1";
    state.classList.add("printed");
    labelJob(li);
  } catch (e) {
    if (e instanceof common.StatusError && e.header("X-Print-Failure") === "printer") await refreshHeadPrinter();
    showResult(result, failureText(e), true);
  } finally {
    button.disabled = false;
  }
}

async function removeJob(li, button) {
  const number = li.dataset.number;
  if (!(await ask(fill(ownerTexts.askRemoveJob, { number }), ownerTexts.removeJob))) return;
  const result = li.querySelector(".result");
  button.disabled = true;
  try {
    const answer = JSON.parse(await common.post("/manage/remove_job", { print_id: button.dataset.id }));
    if (answer.ret === 0 || answer.info === "no such job") {
      // The result stays where the row was, for a moment.
      const gone = document.createElement("li");
      gone.className = "gone result ok";
      gone.setAttribute("role", "status");
      gone.textContent = answer.ret === 0 ? fill(ownerTexts.jobRemoved, { number }) : ownerTexts.jobGone;
      li.replaceWith(gone);
      setTimeout(() => gone.remove(), 4000);
      header.setWaiting(Math.max(0, Number(document.getElementById("waiting-count").textContent) - 1));
    } else {
      showResult(result, ownerTexts.jobPrinted, true);
    }
  } catch (e) {
    showResult(result, failureText(e), true);
  } finally {
    button.disabled = false;
  }
}

document.querySelector(".jobs").addEventListener("click", (event) => {
  const button = event.target.closest("button");
  const li = button && button.closest(".job");
  if (!li) return;
  if (button.classList.contains("confirm")) confirmJob(li, button);
  else if (button.classList.contains("remove-job")) removeJob(li, button);
});

const modeResult = document.getElementById("mode-result");
async function refreshMode() {
  try {
    const mode = (await common.post("/manage/print_mode", {})).trim();
    document.getElementById("mode-now").textContent = mode === "1" ? t.mode1 : t.mode0;
    document.querySelectorAll("[data-mode]").forEach((b) => {
      const current = b.dataset.mode === (mode === "1" ? "1" : "0");
      b.classList.toggle("secondary", !current);
      b.setAttribute("aria-pressed", String(current));
    });
  } catch (e) {
    showResult(modeResult, failureText(e), true);
  }
}

document.querySelectorAll("[data-mode]").forEach((button) => {
  button.addEventListener("click", async () => {
    try {
      await common.post("/manage/change_mode", { mode: button.dataset.mode });
      await refreshMode();
      showResult(modeResult, ownerTexts.modeSaved);
    } catch (e) {
      showResult(modeResult, failureText(e), true);
    }
  });
});

// The password: checked here first (length, the repeat), then by the
// service; one change at a time.
const pwdForm = document.getElementById("pwd-form");
const MIN_PASSWORD = Number(pwdForm.dataset.min) || 8;
const PWD_ANSWERS = {
  "user not exist": ownerTexts.pwdNoUser,
  "password incorect": ownerTexts.pwdWrongOld,
  "empty password": fill(ownerTexts.pwdShort, { n: MIN_PASSWORD }),
  "password too short": fill(ownerTexts.pwdShort, { n: MIN_PASSWORD }),
};
document.getElementById("pwd-rule").textContent = fill(ownerTexts.pwdRule, { n: MIN_PASSWORD });
let changingPassword = false;
pwdForm.addEventListener("submit", async (event) => {
  event.preventDefault();
  if (changingPassword) return;
  const result = document.getElementById("pwd-result");
  const fresh = pwdForm.elements.new_pwd.value;
  if ([...fresh].length < MIN_PASSWORD) return showResult(result, fill(ownerTexts.pwdShort, { n: MIN_PASSWORD }), true);
  if (fresh !== pwdForm.elements.repeat_pwd.value) return showResult(result, ownerTexts.pwdMismatch, true);
  const submit = pwdForm.querySelector("button[type=submit]");
  changingPassword = true;
  submit.disabled = true;
  pwdForm.setAttribute("aria-busy", "true");
  showResult(result, t.working);
  try {
    const fields = new FormData(pwdForm);
    fields.delete("repeat_pwd");
    const answer = JSON.parse(await common.post("/change_pwd", fields));
    if (answer.ret === 0) {
      showResult(result, ownerTexts.pwdChanged);
      for (const name of ["old_pwd", "new_pwd", "repeat_pwd"]) pwdForm.elements[name].value = "";
    } else {
      showResult(result, PWD_ANSWERS[answer.info] || fill(ownerTexts.serverError, { status: answer.ret }), true);
    }
  } catch (e) {
    showResult(result, failureText(e), true);
  } finally {
    changingPassword = false;
    submit.disabled = false;
    pwdForm.removeAttribute("aria-busy");
  }
});

// The printer's state in the header, between manage_state.js's refreshes too.
async function refreshHeadPrinter() {
  try {
    const res = await fetch("/manage/printer", { cache: "no-store" });
    if (res.ok && !res.redirected) showHeadPrinter(await res.json());
  } catch {
    // the next refresh tries again
  }
}
function showHeadPrinter(p) {
  const states = common.pageTexts("manage_state", lang);
  const state = p.name ? states[p.state] || p.state : states.noPrinter;
  header.setPrinter(p.name ? `${states.printerTitle}: ${state}` : state, p.name ? p.state : "none", state);
}

refreshMode();
