// The management page: every action is a small request whose answer is shown
// in the status line, so the administrator keeps their place in the list.
// Needs texts.js and common.js.
const t = common.pageTexts("manage", Number(document.body.dataset.lang));
common.applyTexts(t);
const statusLine = document.getElementById("status");

function show(text, isError) {
  statusLine.hidden = false;
  statusLine.textContent = text;
  statusLine.classList.toggle("error", Boolean(isError));
}

function showError(e) {
  show(e instanceof common.StatusError ? `${t.failed}: ${e.status}` : e.message, true);
}

// A JSON answer {"ret", "info"} shown as it is.
function showAnswer(text) {
  try {
    const answer = JSON.parse(text);
    show(answer.ret === 0 ? t.ok : `${t.failed}: ${answer.info}`, answer.ret !== 0);
    return answer.ret === 0;
  } catch {
    show(text, false);
    return true;
  }
}

function labelJob(li) {
  const state = li.querySelector(".job-state");
  const printed = state.dataset.printed === "1";
  state.textContent = printed ? t.printed : t.held;
  li.querySelector(".confirm").textContent = printed ? t.reprint : t.print;
}

document.querySelectorAll(".job").forEach(labelJob);

document.querySelector(".jobs").addEventListener("click", async (event) => {
  const button = event.target.closest("button.confirm");
  if (!button) return;
  button.disabled = true;
  show(t.working);
  try {
    const text = await common.post("/photo/confirm", { print_id: button.dataset.id });
    show(text === "success" ? t.ok : text);
    const li = button.closest(".job");
    const state = li.querySelector(".job-state");
    state.dataset.printed = "1";
    state.classList.add("printed");
    labelJob(li);
  } catch (e) {
    showError(e);
  } finally {
    button.disabled = false;
  }
});

async function refreshMode() {
  try {
    const mode = (await common.post("/manage/print_mode", {})).trim();
    document.getElementById("mode-now").textContent = mode === "1" ? t.mode1 : t.mode0;
    document.querySelectorAll("[data-mode]").forEach((b) => {
      b.classList.toggle("secondary", b.dataset.mode !== (mode === "1" ? "1" : "0"));
    });
  } catch (e) {
    showError(e);
  }
}

document.querySelectorAll("[data-mode]").forEach((button) => {
  button.addEventListener("click", async () => {
    try {
      showAnswer(await common.post("/manage/change_mode", { mode: button.dataset.mode }));
      await refreshMode();
    } catch (e) {
      showError(e);
    }
  });
});

document.getElementById("pwd-form").addEventListener("submit", async (event) => {
  event.preventDefault();
  const form = event.target;
  try {
    if (showAnswer(await common.post("/change_pwd", new FormData(form)))) form.reset();
  } catch (e) {
    showError(e);
  }
});

refreshMode();
