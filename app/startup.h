// Start-up and the way out, shared by the headless program and the window.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>

#include "web/http/server.h"
#include "web/service.h"

struct Options {
  int port = web::DEFAULT_PORT;
  std::filesystem::path settings = "settings.toml";
  std::filesystem::path root = ".";
  bool headless = false;
};

// Thrown for a start that cannot go on; the message says why.
struct StartError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Program {
  std::filesystem::path settings_file;  // as read at start
  web::Service svc;
  std::unique_ptr<web::WebServer> server;
  std::thread web_thread;
};

// Reads the settings and the current language (failures throw StartError).
void load_configuration(Program& program, const Options& options);
// Sets up the web service (its settings and routes); nothing listens yet.
void set_up_web_service(Program& program, EventSink& events);
// Starts the web service on its own thread. A port that cannot be bound
// ends that thread with a warning; the program goes on.
void start_web_service(Program& program);
void stop_web_service(Program& program);

// The secret that signs session cookies: the setting, or a key generated at
// the first start and kept in db/secret_key (owner-only) so that sessions
// survive restarts.
std::string session_secret(const std::string& configured, const std::filesystem::path& root);
