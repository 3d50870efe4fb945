/*
 * Turns the command line options into a running web service and takes it down again. The Program
 * object carries the state: load_configuration fills its service with settings and a migrated
 * database, set_up_web_service builds the server from that, and start_web_service binds the port
 * and starts the thread. They have to be called in that order, since each uses what the one before
 * left in Program. What rules out a start is thrown as StartError, the one exception type that run
 * turns into a reported failure; lesser trouble is logged as a warning.
 */
#include "app/startup.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "base/durable_file.h"
#include "base/language.h"
#include "base/path_text.h"
#include "base/platform.h"
#include "shop/language_choice.h"
#include "store/database.h"
#include "store/migrations.h"
#include "update/upgrade_complete.h"
#include "web/routes/routes.h"

namespace {

// Relative to the service's root. load_configuration restricts this file and session_secret reads
// and writes it, so both have to use the same path.
constexpr const char* SECRET_KEY_FILE = "db/secret_key";

// The folders the service writes to; a fresh unzip has none of them.
void create_run_folders(const web::Service& svc) {
  // Folders that exist already are no error, so this can run at every start.
  for (const auto& folder : {svc.path(web::UPLOAD_FOLDER), svc.path(web::NET_IMG_FOLDER), svc.path(web::ICO_IMG_FOLDER),
                             svc.path(web::FILE_UPLOAD_FOLDER), svc.database().parent_path() / LOGS_FOLDER}) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    // The error_code overload is used so that a failure leaves as StartError and not as a
    // filesystem_error, which run does not catch.
    if (ec) throw StartError("cannot create the folder " + text_of(folder) + ": " + ec.message());
  }
}

}  // namespace

void enter_program_folder(std::vector<std::filesystem::path*> named) {
  std::error_code ec;
  auto folder = executable_file().parent_path();
  // Without the templates beside the executable nothing changes: the working directory and the
  // named paths stay as they were.
  if (folder.empty() || !std::filesystem::is_directory(folder / web::TEMPLATE_FOLDER, ec)) return;
  for (auto* path : named)
    if (!path->empty()) *path = std::filesystem::absolute(*path, ec);
  // Failure is only a warning, and the relative root "." then still means the folder the program
  // was started in.
  std::filesystem::current_path(folder, ec);
  if (ec) spdlog::warn("cannot work in the program's folder {}: {}", text_of(folder), ec.message());
}

// Works on the current directory, so enter_program_folder has to be called first.
void complete_update() {
  try {
    update::complete_upgrade_at_start(std::filesystem::current_path());
  } catch (const std::exception& e) {
    throw StartError(std::string("the update cannot be completed: ") + e.what());
  }
}

void load_configuration(Program& program, const Options& options) {
  auto& svc = program.svc;
  svc.root = options.root;
  svc.port = options.port;
  std::error_code ec;
  // Only a file named by the user is checked here; for the default one, load_settings decides what
  // a missing file means.
  if (options.settings_named && !std::filesystem::exists(options.settings, ec))
    throw StartError("the settings file " + text_of(options.settings) + " does not exist");
  try {
    program.settings_file = options.settings;
    svc.settings = load_settings(options.settings);
  } catch (const SettingsError& e) {
    throw StartError("the settings file cannot be used:\n" + std::string(e.what()));
  }
  if (!std::filesystem::exists(svc.database()))
    throw StartError("the database " + text_of(svc.database()) +
                     " is missing; create it with: corvanta --init-db (or ./run.sh)");
  // Installations made before these files were created owner-only.
  try {
    store::restrict_database_files(svc.database());
    std::error_code ec;
    auto key_file = svc.root / SECRET_KEY_FILE;
    // The key file is absent before the first generated key, and may be when the setting supplies
    // the secret. The test is then simply false.
    if (std::filesystem::is_regular_file(key_file, ec)) store::owner_only(key_file);
  } catch (const std::exception& e) {
    spdlog::warn("cannot make the database and the secret key readable by their owner only: {}", e.what());
  }
  try {
    // Before the language is read, so that the read meets an up-to-date database.
    store::migrate(svc.database());
  } catch (const std::exception& e) {
    throw StartError("cannot bring the database " + text_of(svc.database()) + " up to date: " + e.what());
  }
  try {
    language::load(svc.database());
  } catch (const std::exception& e) {
    throw StartError("cannot read the interface language from " + text_of(svc.database()) + ": " + e.what());
  }
}

void create_settings_from_example(const Options& options) {
  std::error_code ec;
  const auto example = options.root / "settings.example.toml";
  if (options.settings_named || std::filesystem::exists(options.settings, ec) || !std::filesystem::exists(example, ec))
    return;
  // Without an overwrite option copy_file fails when the target exists, so settings that appeared
  // since the check are not replaced.
  std::filesystem::copy_file(example, options.settings, ec);
  if (ec) spdlog::warn("cannot make {} from {}: {}", text_of(options.settings), text_of(example), ec.message());
}

// Takes the configured secret first, then the stored key, and makes a new one only when neither
// can be used.
std::string session_secret(const std::string& configured, const std::filesystem::path& root) {
  if (!configured.empty()) return configured;
  auto file = root / SECRET_KEY_FILE;
  std::ifstream in(file);
  std::string key;
  // A generated key has 64 characters and passes. An empty or shortened file fails the length test
  // and is replaced by a new key.
  if (in && std::getline(in, key) && key.size() >= 32) return key;
  if (sodium_init() < 0) throw StartError("libsodium could not start");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  // Two hex digits for each of the 32 bytes and the terminating NUL: 65 characters.
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  key = hex;
  try {
    // Whole or not at all: a torn key would be taken for a new one.
    write_file_durably(file, key + "\n", true);
  } catch (const std::exception& e) {
    // A key that cannot be stored ends the start, since the next start would generate a different
    // one and lose the sessions.
    throw StartError(e.what());
  }
  return key;
}

void set_up_web_service(Program& program, EventSink& events) {
  auto& svc = program.svc;
  // Only a pointer is kept, so the caller's sink has to live as long as the service uses it.
  // run_window later puts its frame in its place.
  svc.events = &events;
  // Before the daily log is opened, which lives in one of these folders.
  create_run_folders(svc);
  svc.daily_log.open(svc.database().parent_path() / LOGS_FOLDER, svc.settings.LOG_KEEP_DAYS);
  // The effective key replaces the setting, so whatever reads the settings from here on finds a
  // usable secret.
  svc.settings.secret_key = session_secret(svc.settings.secret_key, svc.root);
  auto empty = svc.settings.empty_settings();
  if (!empty.empty()) {
    std::string names;
    for (const auto& n : empty) names += (names.empty() ? "" : ", ") + n;
    spdlog::warn("settings without a value (what needs them will fail): {}", names);
  }
  try {
    svc.templates.load(svc.path(web::TEMPLATE_FOLDER));
  } catch (const std::exception& e) {
    throw StartError(e.what());
  }
  program.server = std::make_unique<web::WebServer>(svc, web::route_table());
}

std::string start_web_service(Program& program) {
  std::string failure;
  // Binding happens on the caller's thread so that its failure can be returned; only listening
  // moves to the new thread. That thread refers to program, which must outlive it until
  // stop_web_service has joined it.
  if (program.server->bind("0.0.0.0", program.svc.port)) {
    program.web_thread = std::thread([&program] { program.server->listen(); });
  } else {
    failure = "port " + std::to_string(program.svc.port) +
              " cannot be bound: the web service does not run. Another program, or another copy of this one, "
              "uses the port: end it, or start this program with --port and another port.";
    spdlog::warn("{}", failure);
  }
  // Runs whether or not the port was bound.
  program.svc.storage.start_housekeeping(program.svc);
  return failure;
}

void log_start_failure(const std::filesystem::path& root, const std::string& text) {
  spdlog::error("{}", text);
  // A log of its own, because the start may have failed before the service's log was opened or the
  // settings were read.
  DailyLog log;
  log.open(root / "db" / LOGS_FOLDER, 0);
  log.append(text, std::time(nullptr));
}

// Also fits a start that got only part of the way: the server may not exist yet, and after a
// failed bind there is no thread to join.
void stop_web_service(Program& program) {
  program.svc.storage.stop_housekeeping();
  program.svc.storage.wait();
  if (program.server && program.server->ready()) program.server->stop();
  if (program.web_thread.joinable()) program.web_thread.join();
}
