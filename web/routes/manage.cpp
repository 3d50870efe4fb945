// The management page: log-in, the page and its job pictures, the print mode and passwords.
#include <cstdio>

#include "base/language.h"
#include "shop/job_pages.h"
#include "shop/job_pictures.h"
#include "shop/owner.h"
#include "shop/print_mode.h"
#include "web/http/folder_budget.h"
#include "web/http/gate.h"
#include "web/http/http_error.h"
#include "web/routes/manage_jobs.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

namespace {

Json flashes_of(Session& session) {
  Json list = Json::array();
  for (auto& [category, message] : session.take_flashes()) list.push_back({{"category", category}, {"message", message}});
  return list;
}

void render_login(Call& c) {
  Json values;
  add_texts(values, {"login"});
  values["messages"] = flashes_of(c.session);
  c.page("login.html", values);
}

Json failure(const char* info) { return Json{{"ret", -1}, {"info", info}}; }

// A form value of the body only (the log-in form never goes in a URL).
std::string form_value(const Call& c, const std::string& name) {
  auto it = c.form.find(name);
  return it == c.form.end() ? "" : it->second;
}

}  // namespace

void login(Call& c) {
  admin_page_headers(c.res);
  if (c.req.method != "POST") return render_login(c);
  // A page elsewhere can make the owner's browser post guesses here: they
  // could never log it in (no cookie is set across sites), and counted
  // they would slow the owner's own address. They count against nobody.
  if (is_cross_site(c.req)) throw HttpError(403, "cross-site log-in");
  std::string name = form_value(c, "name");
  LoginThrottle::Attempt attempt(c.svc.login_throttle, c.peer());
  std::optional<long long> generation;
  if (attempt.may_check())
    generation = shop::check_owner_login(c.svc, name, form_value(c, "password"), attempt.ahead());
  if (!generation) {
    c.session.flash(language::LOGIN_REFUSED);
    return render_login(c);
  }
  attempt.succeeded();
  log_in(c.session, name, *generation, now_seconds(c.svc));
  c.redirect("/manage");
}

void logout(Call& c) {
  // A link on another site must not end the administrator's session.
  if (is_cross_site(c.req)) throw HttpError(403, "cross-site log-out");
  shop::end_sessions(c.svc, c.session.user->name);
  log_out(c.session);
  c.redirect("/login");
}

// What the plotter page's uploads hold of what they may, for the storage
// section: "3.2 MB / 1024 MB".
std::string plt_uploads_use(const Service& svc) {
  char text[64];
  std::snprintf(text, sizeof text, "%.1f MB / %lld MB",
                static_cast<double>(folder_bytes(svc.path(PLT_UPLOADS_FOLDER))) / (1024 * 1024),
                svc.settings.PLT_FOLDER_LIMIT_MB);
  return text;
}

void manage(Call& c) {
  admin_page_headers(c.res);
  // The newest page of jobs only: the list may hold years of them.
  store::JobQuery first;
  first.limit = JOB_PAGE;
  shop::JobPage jobs = shop::job_page(c.svc, first);
  Json rows = Json::array();
  for (const auto& job : jobs.jobs) rows.push_back(job_json(job));
  Json values{{"listPrinter", rows},
              {"waiting", jobs.waiting},
              {"job_page", JOB_PAGE},
              {"min_password", shop::MIN_PASSWORD_LENGTH},
              {"plt_uploads", plt_uploads_use(c.svc)}};
  add_texts(values, {"manage", "manage_jobs", "manage_storage", "manage_printer"});
  c.page("manage.html", values);
}

// One job's picture, so that the job list need not carry every picture.
void manage_image(Call& c) {
  long long id = parse_whole(c.req.matches[1].str());
  try {
    shop::JobPictureFile file = shop::job_picture_file(c.svc, id);
    c.res.set_content(std::move(file.bytes), file.type);
  } catch (const shop::JobPictureMissing& e) {
    throw HttpError(404, e.what());
  }
}

void print_mode(Call& c) {
  c.text(std::to_string(static_cast<int>(shop::print_mode(c.svc))));
}

void change_mode(Call& c) {
  shop::set_print_mode(c.svc, static_cast<store::PrintMode>(c.whole_int("mode")));
  c.json(success_answer());
}

void change_pwd(Call& c) {
  std::string name = c.required("name"), old_pwd = c.required("old_pwd"), new_pwd = c.required("new_pwd");
  shop::PasswordChangeResult change = shop::change_password(c.svc, name, old_pwd, new_pwd);
  switch (change.result) {
    case shop::PasswordChange::no_such_user:
      return c.json(failure("user not exist"));
    case shop::PasswordChange::wrong_password:
      return c.json(failure("password incorect"));
    case shop::PasswordChange::empty:
      return c.json(failure("empty password"));
    case shop::PasswordChange::too_short:
      return c.json(failure("password too short"));
    case shop::PasswordChange::changed:
      break;
  }
  // The change ends every session of the user; the one that made it goes on.
  if (c.session.user && c.session.user->name == name) log_in(c.session, name, change.generation, now_seconds(c.svc));
  c.json(success_answer());
}

}  // namespace web
