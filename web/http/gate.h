// The log-in gate and the rules against requests made by other sites: a page
// elsewhere can make the administrator's browser send requests here, with
// the session cookie when SameSite lets it (it counts every port of a host as
// the same site).
#pragma once

#include <httplib.h>

#include "web/http/call.h"

namespace web {

// A session in use is re-issued (its time renewed) at most this often.
inline constexpr long long SESSION_RENEW_SECONDS = 60;

// True when the browser says the request comes from another origin: a
// Sec-Fetch-Site other than same-origin or none, or an Origin whose host and
// port are not those the request was sent to. Requests without these headers
// come from programs, not pages, and are not counted.
bool is_cross_site(const httplib::Request& req);

// Seconds since 1970 by the service's clock.
long long now_seconds(const Service& svc);

// Whether the session is a current log-in: its user exists, its generation is
// the user's and it has been used within the idle time. Renews its time when
// due (not on a cross-site request, which never gets a cookie).
bool logged_in(Call& c);

// The gate of a protected route; true when the handler may run. Otherwise the
// answer is made: 403 for a cross-site request that could change something,
// else a redirect to /login (with the "请登录" message unless cross-site).
bool pass_gate(Call& c);

// A session cookie may be set in this answer (never on a cross-site request:
// it would replace the administrator's own).
bool may_set_cookie(const httplib::Request& req);

// Headers of every answer.
void common_headers(httplib::Response& res);
// Headers of the log-in and management pages: no framing by other pages, and
// only the program's own scripts, styles and pictures.
void admin_page_headers(httplib::Response& res);

}  // namespace web
