// The management page: a header with what waits and the printer's state
// (also in the tab's title), its sections one at a time, and every action's
// answer next to the button that was pressed, in the page's language.
// The page's other parts (manage_printer.js, manage_jobs.js,
// manage_storage.js) import what they share from here.
import * as common from "./common.js";

const { fill } = common;
const t = common.texts;

// An answer shown in the result line beside an action's button.
export function showResult(line, text, isError) {
  line.textContent = text;
  line.classList.toggle("error", Boolean(isError));
  line.classList.toggle("ok", !isError);
}

// What a failed request means to the administrator; a print the printer
// refused names the printer's state.
export function failureText(e) {
  if (e instanceof common.StatusError) {
    if (e.header("X-Print-Failure") === "printer") return fill(t.manage.printerNotReady, { state: header.printerState() });
    return fill(t.manage.serverError, { status: e.status });
  }
  return t.manage.networkError;
}

// The header's state: jobs waiting and the printer, also in the title.
export const header = (function () {
  let waiting = Number(document.getElementById("waiting-count").textContent) || 0;
  let printer = "";
  let printerState = "";
  function title() {
    const parts = [fill(t.manage.titleWaiting, { n: waiting })];
    if (printer) parts.push(printer);
    parts.push(t.manage.title);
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
export function ask(text, yesLabel) {
  const dialog = document.getElementById("ask");
  document.getElementById("ask-text").textContent = text;
  document.getElementById("ask-ok").textContent = yesLabel;
  dialog.returnValue = "";
  dialog.showModal();
  return new Promise((resolve) => {
    dialog.addEventListener("close", () => resolve(dialog.returnValue === "ok"), { once: true });
  });
}

export function labelJob(li) {
  const state = li.querySelector(".job-state");
  const printed = state.dataset.printed === "1";
  state.textContent = printed ? t.manage.printed : t.manage.held;
  const confirm = li.querySelector(".confirm");
  confirm.textContent = printed ? t.manage.reprint : t.manage.print;
  // Printing again makes another copy: it looks apart from a first print.
  confirm.classList.toggle("secondary", printed);
  li.querySelector(".remove-job").hidden = printed;
  const img = li.querySelector("img");
  if (img) img.alt = fill(t.manage.picture, { number: li.dataset.number });
}


async function confirmJob(li, button) {
  const printed = li.querySelector(".job-state").dataset.printed === "1";
  const result = li.querySelector(".result");
  showResult(result, "");
  if (printed && !(await ask(fill(t.manage.askReprint, { number: li.dataset.number }), t.manage.reprint))) return;
  button.disabled = true;
  showResult(result, t.manage.working);
  try {
    await common.post("/photo/confirm", { print_id: button.dataset.id });
    showResult(result, t.manage.printedNow);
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
  if (!(await ask(fill(t.manage.askRemoveJob, { number }), t.manage.removeJob))) return;
  const result = li.querySelector(".result");
  button.disabled = true;
  try {
    const answer = JSON.parse(await common.post("/manage/remove_job", { print_id: button.dataset.id }));
    if (answer.ret === 0 || answer.info === "no such job") {
      // The result stays where the row was, for a moment.
      const gone = document.createElement("li");
      gone.className = "gone result ok";
      gone.setAttribute("role", "status");
      gone.textContent = answer.ret === 0 ? fill(t.manage.jobRemoved, { number }) : t.manage.jobGone;
      li.replaceWith(gone);
      setTimeout(() => gone.remove(), 4000);
      header.setWaiting(Math.max(0, Number(document.getElementById("waiting-count").textContent) - 1));
    } else {
      showResult(result, t.manage.jobPrinted, true);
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
    document.getElementById("mode-now").textContent = mode === "1" ? t.manage.mode1 : t.manage.mode0;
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
      showResult(modeResult, t.manage.modeSaved);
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
  "user not exist": t.manage.pwdNoUser,
  "password incorect": t.manage.pwdWrongOld,
  "empty password": fill(t.manage.pwdShort, { n: MIN_PASSWORD }),
  "password too short": fill(t.manage.pwdShort, { n: MIN_PASSWORD }),
};
document.getElementById("pwd-rule").textContent = fill(t.manage.pwdRule, { n: MIN_PASSWORD });
let changingPassword = false;
pwdForm.addEventListener("submit", async (event) => {
  event.preventDefault();
  if (changingPassword) return;
  const result = document.getElementById("pwd-result");
  const fresh = pwdForm.elements.new_pwd.value;
  if ([...fresh].length < MIN_PASSWORD) return showResult(result, fill(t.manage.pwdShort, { n: MIN_PASSWORD }), true);
  if (fresh !== pwdForm.elements.repeat_pwd.value) return showResult(result, t.manage.pwdMismatch, true);
  const submit = pwdForm.querySelector("button[type=submit]");
  changingPassword = true;
  submit.disabled = true;
  pwdForm.setAttribute("aria-busy", "true");
  showResult(result, t.manage.working);
  try {
    const fields = new FormData(pwdForm);
    fields.delete("repeat_pwd");
    const answer = JSON.parse(await common.post("/change_pwd", fields));
    if (answer.ret === 0) {
      showResult(result, t.manage.pwdChanged);
      for (const name of ["old_pwd", "new_pwd", "repeat_pwd"]) pwdForm.elements[name].value = "";
    } else {
      showResult(result, PWD_ANSWERS[answer.info] || fill(t.manage.serverError, { status: answer.ret }), true);
    }
  } catch (e) {
    showResult(result, failureText(e), true);
  } finally {
    changingPassword = false;
    submit.disabled = false;
    pwdForm.removeAttribute("aria-busy");
  }
});

// The printer's state in the header, between manage_printer.js's refreshes too.
async function refreshHeadPrinter() {
  try {
    const res = await fetch("/manage/printer", { cache: "no-store" });
    if (res.ok && !res.redirected) showHeadPrinter(await res.json());
  } catch {
    // the next refresh tries again
  }
}
export function showHeadPrinter(p) {
  const state = p.name ? t.manage_printer[p.state] || p.state : t.manage_printer.noPrinter;
  header.setPrinter(p.name ? `${t.manage_printer.printerTitle}: ${state}` : state, p.name ? p.state : "none", state);
}

refreshMode();
