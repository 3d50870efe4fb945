// The browser session: a cookie signed with HMAC-SHA256 under secret_key,
// carrying the logged-in user's name and the flashed messages.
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
  // Ties a log-in to the password it was made with: a session made before a
  // password change no longer passes the gate.
  std::string password_tag;
  std::vector<std::pair<std::string, std::string>> flashes;  // (category, message)
  bool changed = false;

  void flash(const std::string& message, const std::string& category = "message");
  // The pending messages, in the order they were flashed; removes them.
  std::vector<std::pair<std::string, std::string>> take_flashes();
};

std::string encode_session(const Session& session, const std::string& key);
// nullopt for a cookie whose signature does not verify or that is malformed.
std::optional<Session> decode_session(const std::string& cookie, const std::string& key);

// A short keyed digest of a user's stored password.
std::string make_password_tag(const std::string& stored_password, const std::string& key);

// The value of one cookie in a Cookie header, or nullopt.
std::optional<std::string> cookie_value(const std::string& header, const std::string& name);

}  // namespace web
