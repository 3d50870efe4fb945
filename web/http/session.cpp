/*
 * Turns a Session into signed cookie text and back, and picks one cookie out of a request header.
 * encode_session dumps JSON, turns it into base64 and appends a dot and the MAC of that base64
 * text; decode_session goes the same way backwards and parses no JSON before the MAC matches. The
 * functions that alter a session in memory set changed, which is not itself part of the cookie.
 */
#include "web/http/session.h"

#include <sodium.h>

#include <nlohmann/json.hpp>

namespace web {

namespace {

constexpr int B64 = sodium_base64_VARIANT_URLSAFE_NO_PADDING;

std::string to_base64(const unsigned char* data, size_t n) {
  // The encoded length counts a terminating NUL: a MAC of 32 bytes asks for 44 characters, of
  // which 43 are kept.
  std::string out(sodium_base64_encoded_len(n, B64), '\0');
  sodium_bin2base64(out.data(), out.size(), data, n, B64);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

std::optional<std::string> from_base64(const std::string& text) {
  // Decoded data is never longer than its text, so this size suffices until len gives the real
  // one. As no end pointer is passed, trailing characters outside the alphabet make the decoding
  // fail.
  std::string out(text.size(), '\0');
  size_t len = 0;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(),
                        nullptr, &len, nullptr, B64) != 0)
    return std::nullopt;
  out.resize(len);
  return out;
}

void mac_of(const std::string& payload, const std::string& key, unsigned char out[crypto_auth_hmacsha256_BYTES]) {
  crypto_auth_hmacsha256_state st;
  crypto_auth_hmacsha256_init(&st, reinterpret_cast<const unsigned char*>(key.data()), key.size());
  crypto_auth_hmacsha256_update(&st, reinterpret_cast<const unsigned char*>(payload.data()), payload.size());
  crypto_auth_hmacsha256_final(&st, out);
}

}  // namespace

void Session::flash(const std::string& message, const std::string& category) {
  flashes.emplace_back(category, message);
  changed = true;
}

std::vector<std::pair<std::string, std::string>> Session::take_flashes() {
  // Taking from an empty list alters nothing, so changed then keeps its value.
  if (!flashes.empty()) changed = true;
  return std::exchange(flashes, {});
}

std::string encode_session(const Session& session, const std::string& key) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  nlohmann::json j = nlohmann::json::object();
  // Generation and time are written only along with a user; without them decode_session leaves
  // both at 0.
  if (session.user) {
    j["u"] = session.user->name;
    j["g"] = session.generation;
    j["i"] = session.issued;
  }
  if (!session.flashes.empty()) j["f"] = session.flashes;
  std::string text = j.dump();
  std::string payload = to_base64(reinterpret_cast<const unsigned char*>(text.data()), text.size());
  unsigned char mac[crypto_auth_hmacsha256_BYTES];
  mac_of(payload, key, mac);
  return payload + "." + to_base64(mac, sizeof mac);
}

std::optional<Session> decode_session(const std::string& cookie, const std::string& key) {
  if (sodium_init() < 0 || key.empty()) return std::nullopt;
  // The base64 alphabet has no dot, so the first one ends the payload, and a second one makes the
  // MAC part fail to decode.
  auto dot = cookie.find('.');
  if (dot == std::string::npos) return std::nullopt;
  std::string payload = cookie.substr(0, dot);
  auto mac = from_base64(cookie.substr(dot + 1));
  // The length must be checked before sodium_memcmp, which reads a full MAC from both sides.
  if (!mac || mac->size() != crypto_auth_hmacsha256_BYTES) return std::nullopt;
  unsigned char expected[crypto_auth_hmacsha256_BYTES];
  mac_of(payload, key, expected);
  if (sodium_memcmp(expected, mac->data(), sizeof expected) != 0) return std::nullopt;
  auto text = from_base64(payload);
  if (!text) return std::nullopt;
  // With exceptions switched off, bad JSON gives a discarded value, which is_object() refuses. A
  // field of the wrong type still throws in get(), hence the try below.
  auto j = nlohmann::json::parse(*text, nullptr, false);
  if (!j.is_object()) return std::nullopt;
  Session s;
  try {
    if (j.contains("u")) s.user = User{j.at("u").get<std::string>()};
    if (j.contains("g")) s.generation = j.at("g").get<long long>();
    if (j.contains("i")) s.issued = j.at("i").get<long long>();
    if (j.contains("f")) s.flashes = j.at("f").get<std::vector<std::pair<std::string, std::string>>>();
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
  return s;
}

void log_in(Session& session, const std::string& name, long long generation, long long now) {
  session.user = User{name};
  session.generation = generation;
  session.issued = now;
  session.changed = true;
}

// Pending flashes are kept, so a message can outlast the log-out.
void log_out(Session& session) {
  session.user.reset();
  session.generation = 0;
  session.issued = 0;
  session.changed = true;
}

// The first cookie of that name wins. In "a=1; session=x=y" the first part ends at 3, the next
// starts at 4 with a space that is skipped, and the value is "x=y", since only the first "="
// divides. An empty value gives an empty string, not nullopt.
std::optional<std::string> cookie_value(const std::string& header, const std::string& name) {
  size_t pos = 0;
  while (pos < header.size()) {
    size_t end = header.find(';', pos);
    if (end == std::string::npos) end = header.size();
    std::string part = header.substr(pos, end - pos);
    size_t start = part.find_first_not_of(' ');
    if (start != std::string::npos) {
      part = part.substr(start);
      auto eq = part.find('=');
      if (eq != std::string::npos && part.compare(0, eq, name) == 0 && eq == name.size())
        return part.substr(eq + 1);
    }
    pos = end + 1;
  }
  return std::nullopt;
}

}  // namespace web
