// The browser session: a cookie signed with HMAC-SHA256 under secret_key,
// carrying the logged-in user's name, the user's session generation and the
// time of the session's last use, and the flashed messages.
#pragma once

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace web {

inline constexpr const char* SESSION_COOKIE = "session";

struct User {
  std::string name;  // the identity; always authenticated and active
};

struct Session {
  std::optional<User> user;
  // The user's session generation when the cookie was issued: logging out
  // and changing the password advance the stored one, which ends the
  // sessions made before.
  long long generation = 0;
  // When the cookie was issued (seconds since 1970, UTC); the gate re-issues
  // it as the session is used, so that it ends after a time without use.
  long long issued = 0;
  std::vector<std::pair<std::string, std::string>> flashes;  // (category, message)
  bool changed = false;

  void flash(const std::string& message, const std::string& category = "message");
  // The pending messages, in the order they were flashed; removes them.
  std::vector<std::pair<std::string, std::string>> take_flashes();
};

std::string encode_session(const Session& session, const std::string& key);
// nullopt for a cookie whose signature does not verify or that is malformed.
std::optional<Session> decode_session(const std::string& cookie, const std::string& key);

// Makes the session a log-in of `name` at `now`.
void log_in(Session& session, const std::string& name, long long generation, long long now);
void log_out(Session& session);

// The value of one cookie in a Cookie header, or nullopt.
std::optional<std::string> cookie_value(const std::string& header, const std::string& name);

}  // namespace web
