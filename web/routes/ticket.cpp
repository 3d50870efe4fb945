// The page a customer keeps open after a print: the ticket's number and
// whether the job waits, prints, has printed or was removed by the shop.
// It shows nothing else about the job, and nothing of any other one: the
// link carries a signature made with secret_key, so guessing numbers finds
// no ticket.
#include "web/routes/ticket.h"

#include <sodium.h>

#include <charconv>

#include "shop/tickets.h"
#include "web/http/http_error.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// Of the 32 bytes of HMAC-SHA256, 16 (as hex): more than enough against
// guessing, and a short link.
constexpr size_t MAC_BYTES = 16;

std::string mac_hex(const std::string& key, long long id) {
  std::string payload = "ticket:" + std::to_string(id);
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  crypto_auth_hmacsha256_final(&st, mac);
  char hex[MAC_BYTES * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, mac, MAC_BYTES);
  return hex;
}

long long job_of(Call& c) {
  std::optional<long long> id = ticket_job(c.svc, c.required("t"));
  if (!id) throw HttpError(404, "no such ticket");
  return *id;
}

}  // namespace

std::string ticket_token(const Service& svc, long long id) {
  if (svc.settings.secret_key.empty()) return "";
  return std::to_string(id) + "." + mac_hex(svc.settings.secret_key, id);
}

std::optional<long long> ticket_job(const Service& svc, const std::string& token) {
  size_t dot = token.find('.');
  if (svc.settings.secret_key.empty() || dot == std::string::npos || dot == 0) return std::nullopt;
  long long id = 0;
  auto [end, ec] = std::from_chars(token.data(), token.data() + dot, id);
  // One spelling of each id: the one the link was made with.
  if (ec != std::errc() || end != token.data() + dot || id <= 0 || std::to_string(id) != token.substr(0, dot))
    return std::nullopt;
  std::string expected = mac_hex(svc.settings.secret_key, id);
  std::string given = token.substr(dot + 1);
  if (given.size() != expected.size() || sodium_memcmp(given.data(), expected.data(), expected.size()) != 0)
    return std::nullopt;
  return id;
}

void ticket_page(Call& c) {
  long long id = job_of(c);
  shop::TicketState s = shop::ticket_state(c.svc, id);
  c.res.set_header("Cache-Control", "no-store");
  Json values{{"number", s.number ? std::to_string(*s.number) : ""},
              {"state", s.state},
              {"token", ticket_token(c.svc, id)}};
  add_texts(values, {"customer"});
  c.page("ticket.html", values);
}

void ticket_state(Call& c) {
  shop::TicketState s = shop::ticket_state(c.svc, job_of(c));
  c.res.set_header("Cache-Control", "no-store");
  Json j = Json::object();
  j["number"] = s.number ? Json(*s.number) : Json(nullptr);
  j["state"] = s.state;
  c.json(j);
}

}  // namespace web
