// Texts of the log-in and management pages in the four interface languages,
// in the order of the program's languages (Chinese, English, Spanish, Portuguese).
const ADMIN_TEXTS = {
  login: [
    { title: "登录", name: "用户名", password: "密码", submit: "登录" },
    { title: "Log in", name: "User name", password: "Password", submit: "Log in" },
    { title: "Iniciar sesión", name: "Usuario", password: "Contraseña", submit: "Entrar" },
    { title: "Entrar", name: "Usuário", password: "Senha", submit: "Entrar" },
  ],
  manage: [
    { title: "打印任务", logout: "退出登录", mode: "打印模式", current: "当前:", mode1: "立即打印", mode0: "确认后打印",
      jobs: "任务列表", created: "创建", confirmed: "打印", none: "还没有打印任务。", pwd: "修改密码", name: "用户名",
      old: "旧密码", new: "新密码", change: "修改", print: "打印", reprint: "重新打印", held: "等待确认",
      printed: "已打印", ok: "成功", failed: "失败", working: "处理中…" },
    { title: "Print jobs", logout: "Log out", mode: "Print mode", current: "Current:", mode1: "Print at once",
      mode0: "Hold for confirmation", jobs: "Jobs", created: "Created", confirmed: "Printed", none: "No print jobs yet.",
      pwd: "Change password", name: "User name", old: "Old password", new: "New password", change: "Change",
      print: "Print", reprint: "Print again", held: "Waiting for confirmation", printed: "Printed", ok: "Done",
      failed: "Failed", working: "Working…" },
    { title: "Trabajos de impresión", logout: "Salir", mode: "Modo de impresión", current: "Actual:",
      mode1: "Imprimir al instante", mode0: "Retener hasta confirmar", jobs: "Trabajos", created: "Creado",
      confirmed: "Impreso", none: "Aún no hay trabajos.", pwd: "Cambiar contraseña", name: "Usuario",
      old: "Contraseña actual", new: "Contraseña nueva", change: "Cambiar", print: "Imprimir",
      reprint: "Imprimir de nuevo", held: "Esperando confirmación", printed: "Impreso", ok: "Hecho",
      failed: "Error", working: "Procesando…" },
    { title: "Trabalhos de impressão", logout: "Sair", mode: "Modo de impressão", current: "Atual:",
      mode1: "Imprimir na hora", mode0: "Aguardar confirmação", jobs: "Trabalhos", created: "Criado",
      confirmed: "Impresso", none: "Nenhum trabalho ainda.", pwd: "Alterar senha", name: "Usuário",
      old: "Senha atual", new: "Nova senha", change: "Alterar", print: "Imprimir", reprint: "Imprimir novamente",
      held: "Aguardando confirmação", printed: "Impresso", ok: "Concluído", failed: "Falhou",
      working: "Processando…" },
  ],
};

// The texts of `page` in the interface language the server rendered with.
function pageTexts(page) {
  const index = Number(document.body.dataset.lang);
  return ADMIN_TEXTS[page][index >= 0 && index < 4 ? index : 1];
}

function applyTexts(page) {
  const t = pageTexts(page);
  document.querySelectorAll("[data-t]").forEach((el) => {
    if (t[el.dataset.t] !== undefined) el.textContent = t[el.dataset.t];
  });
  document.title = t.title;
  document.documentElement.lang = ["zh", "en", "es", "pt"][Number(document.body.dataset.lang)] || "en";
  return t;
}
