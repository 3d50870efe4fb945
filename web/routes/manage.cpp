// The management page: log-in, the page and its job pictures, the print mode and passwords.
#include <algorithm>
#include <cstdio>

#include "base/data_url.h"
#include "base/language.h"
#include "devices/picture.h"
#include "store/database.h"
#include "store/passwords.h"
#include "web/http/folder_budget.h"
#include "web/http/gate.h"
#include "web/http/http_error.h"
#include "web/routes/manage_jobs.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// The shortest new password taken; the page says so and checks it first.
constexpr size_t MIN_PASSWORD_LENGTH = 8;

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

// Characters of a UTF-8 text: bytes that do not continue a character.
size_t characters(const std::string& text) {
  return static_cast<size_t>(std::count_if(text.begin(), text.end(), [](char b) { return (b & 0xC0) != 0x80; }));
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
  if (!attempt.may_check() || !store::check_login(c.svc.database(), name, form_value(c, "password"), attempt.ahead())) {
    c.session.flash(language::LOGIN_REFUSED);
    return render_login(c);
  }
  attempt.succeeded();
  log_in(c.session, name, store::read_session_generation(c.svc.database(), name).value_or(0), now_seconds(c.svc));
  c.redirect("/manage");
}

void logout(Call& c) {
  // A link on another site must not end the administrator's session.
  if (is_cross_site(c.req)) throw HttpError(403, "cross-site log-out");
  store::advance_session_generation(c.svc.database(), c.session.user->name);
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
  Json rows = Json::array();
  store::JobQuery first;
  first.limit = JOB_PAGE;
  for (const auto& job : store::list_job_page(c.svc.database(), first)) rows.push_back(job_json(job));
  Json values{{"listPrinter", rows},
              {"waiting", store::count_waiting(c.svc.database())},
              {"job_page", JOB_PAGE},
              {"min_password", MIN_PASSWORD_LENGTH},
              {"plt_uploads", plt_uploads_use(c.svc)}};
  add_texts(values, {"manage", "manage_jobs", "manage_storage", "manage_printer"});
  c.page("manage.html", values);
}

// One job's picture, so that the job list need not carry every picture.
void manage_image(Call& c) {
  static const char* const types[] = {nullptr, "image/png", "image/jpeg", "image/bmp",
                                      "image/gif", "image/webp", "image/tiff"};
  auto img = store::job_picture(c.svc.database(), parse_whole(c.req.matches[1].str()));
  if (!img) throw HttpError(404, "no such job");
  auto bytes = decode_data_url(*img);
  if (!bytes) throw HttpError(404, "the job's picture is not a data URL");
  const char* type = types[static_cast<int>(devices::sniff_format(*bytes))];
  if (!type) throw HttpError(404, "the job's picture is in no known format");
  c.res.set_content(std::move(*bytes), type);
}

void print_mode(Call& c) {
  c.text(std::to_string(static_cast<int>(store::read_print_mode(c.svc.database()))));
}

void change_mode(Call& c) {
  store::write_print_mode(c.svc.database(), static_cast<store::PrintMode>(c.whole_int("mode")));
  c.json(success_answer());
}

void change_pwd(Call& c) {
  std::string name = c.required("name"), old_pwd = c.required("old_pwd"), new_pwd = c.required("new_pwd");
  auto stored = store::read_password(c.svc.database(), name);
  if (!stored) return c.json(failure("user not exist"));
  if (!store::password_matches(*stored, old_pwd)) return c.json(failure("password incorect"));
  if (new_pwd.empty()) return c.json(failure("empty password"));
  if (characters(new_pwd) < MIN_PASSWORD_LENGTH) return c.json(failure("password too short"));
  // The change ends every session of the user; the one that made it goes on.
  long long generation = store::write_password(c.svc.database(), name, new_pwd);
  if (c.session.user && c.session.user->name == name) log_in(c.session, name, generation, now_seconds(c.svc));
  c.json(success_answer());
}

}  // namespace web
