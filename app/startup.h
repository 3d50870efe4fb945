// Start-up and the way out, shared by the headless program and the window.
#pragma once

#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "web/http/server.h"
#include "web/http/service.h"

struct Options {
  int port = web::DEFAULT_PORT;
  std::filesystem::path settings = "settings.toml";
  // Named on the command line: then it must exist.
  bool settings_named = false;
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

// The program's folder: the executable's own when it holds the program's
// files (templates/), so that a shortcut or an autostart entry that starts
// it elsewhere still finds them; else the working directory (a build tree).
// It becomes the working directory. Paths named on the command line are
// made absolute first, against the folder they were given in.
void enter_program_folder(std::vector<std::filesystem::path*> named);

// After an update the shop's data may still wait in the previous version's
// folder beside the program's: moved in here, before anything opens or
// creates it (StartError when it cannot be).
void complete_update();

// A new installation: settings.toml made from settings.example.toml when it
// is missing (and no other file was named).
void create_settings_from_example(const Options& options);

// Reads the settings and the current language (failures throw StartError).
void load_configuration(Program& program, const Options& options);
// Sets up the web service (its settings and routes); nothing listens yet.
void set_up_web_service(Program& program, EventSink& events);
// Binds the port, then serves on a thread of its own. A port that cannot be
// bound is warned about and the program goes on without the web service:
// the text saying why is returned (empty when it listens).
std::string start_web_service(Program& program);

// Writes a start failure to the diagnostics and to the event log in
// db/logs, so that it is there when nobody saw the start.
void log_start_failure(const std::filesystem::path& root, const std::string& text);
void stop_web_service(Program& program);

// The secret that signs session cookies: the setting, or a key generated at
// the first start and kept in db/secret_key (owner-only) so that sessions
// survive restarts.
std::string session_secret(const std::string& configured, const std::filesystem::path& root);
