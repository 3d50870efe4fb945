/*
 * Judges a request by its origin headers and its session before a protected route's handler may
 * run. pass_gate looks at the origin first and the log-in second, and ends a refusal as an
 * HttpError or a redirect. logged_in may also move the session's issue time and mark it changed,
 * which is what later puts a fresh cookie in the answer.
 */
#include "web/http/gate.h"

#include <algorithm>
#include <cctype>

#include "base/language.h"
#include "shop/owner.h"
#include "web/http/http_error.h"

namespace web {

namespace {

std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(), [](unsigned char ch) { return std::tolower(ch); });
  return text;
}

// "host:port" with the scheme's port when none is given.
std::string with_port(const std::string& authority, const std::string& default_port) {
  // An IPv6 literal holds colons of its own: the port follows its "]".
  auto bracket = authority.rfind(']');
  auto colon = authority.rfind(':');
  // "[::1]" has its last colon before the bracket and gets the default port; "[::1]:8443" has it
  // after and keeps its own.
  bool has_port = colon != std::string::npos && (bracket == std::string::npos || colon > bracket);
  return lower(has_port ? authority : authority + ":" + default_port);
}

}  // namespace

bool is_cross_site(const httplib::Request& req) {
  if (req.has_header("Sec-Fetch-Site")) {
    std::string site = req.get_header_value("Sec-Fetch-Site");
    if (site != "same-origin" && site != "none") return true;
  }
  // A Sec-Fetch-Site that passed does not settle it: an Origin sent along must still match.
  if (!req.has_header("Origin")) return false;
  std::string origin = req.get_header_value("Origin");
  std::string port;
  std::string rest;
  if (origin.rfind("http://", 0) == 0) {
    port = "80";
    rest = origin.substr(7);
  } else if (origin.rfind("https://", 0) == 0) {
    port = "443";
    rest = origin.substr(8);
  } else {
    return true;  // "null" (a sandboxed or file page) and anything odd
  }
  if (rest.empty() || rest.find('/') != std::string::npos) return true;
  std::string host = req.get_header_value("Host");
  return host.empty() || with_port(rest, port) != with_port(host, port);
}

long long now_seconds(const Service& svc) {
  return std::chrono::duration_cast<std::chrono::seconds>(svc.clock().time_since_epoch()).count();
}

bool logged_in(Call& c) {
  Session& s = c.session;
  if (!s.user) return false;
  long long now = now_seconds(c.svc);
  long long idle = 60LL * c.svc.settings.session_idle_minutes;
  // A time ahead of the clock is no use of the session at all.
  if (s.issued > now || now - s.issued >= idle) return false;
  // A session with an older generation is refused even within its idle time, as is one whose user
  // has no generation.
  auto generation = shop::session_generation(c.svc, s.user->name);
  if (!generation || *generation != s.generation) return false;
  if (now - s.issued >= SESSION_RENEW_SECONDS && may_set_cookie(c.req)) {
    s.issued = now;
    s.changed = true;
  }
  return true;
}

bool pass_gate(Call& c) {
  bool cross_site = is_cross_site(c.req);
  if (cross_site && c.req.method != "GET" && c.req.method != "HEAD") throw HttpError(403, "cross-site request");
  if (logged_in(c)) return true;
  // Only the path goes into next, encoded so that a "&" in it cannot start another parameter; the
  // query is dropped.
  if (!cross_site) c.session.flash(language::LOGIN_NEEDED, "info");
  c.redirect("/login?next=" + httplib::detail::encode_query_param(c.req.path));
  return false;
}

bool may_set_cookie(const httplib::Request& req) { return !is_cross_site(req); }

void common_headers(httplib::Response& res) { res.set_header("X-Content-Type-Options", "nosniff"); }

void admin_page_headers(httplib::Response& res) {
  res.set_header("X-Frame-Options", "DENY");
  res.set_header("Content-Security-Policy",
                 "default-src 'none'; script-src 'self'; style-src 'self'; img-src 'self'; connect-src 'self'; "
                 "form-action 'self'; frame-ancestors 'none'; base-uri 'none'");
}

}  // namespace web
