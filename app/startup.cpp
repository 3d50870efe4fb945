#include "app/startup.h"

#include <sodium.h>
#include <spdlog/spdlog.h>

#include <fstream>

#include "app/durable_file.h"
#include "shell/language.h"
#include "store/database.h"
#include "store/migrations.h"
#include "web/routes/routes.h"

namespace {

constexpr const char* SECRET_KEY_FILE = "db/secret_key";

}  // namespace

void load_configuration(Program& program, const Options& options) {
  auto& svc = program.svc;
  svc.root = options.root;
  svc.port = options.port;
  try {
    svc.settings = load_settings(options.settings);
  } catch (const SettingsError& e) {
    throw StartError("the settings file does not parse:\n" + std::string(e.what()));
  }
  if (!std::filesystem::exists(svc.database()))
    throw StartError("the database " + svc.database().string() +
                     " is missing; create it with: corvanta --init-db (or ./run.sh)");
  // Installations made before these files were created owner-only.
  try {
    store::restrict_database_files(svc.database());
    std::error_code ec;
    auto key_file = svc.root / SECRET_KEY_FILE;
    if (std::filesystem::is_regular_file(key_file, ec)) store::owner_only(key_file);
  } catch (const std::exception& e) {
    spdlog::warn("cannot make the database and the secret key readable by their owner only: {}", e.what());
  }
  try {
    store::migrate(svc.database());
  } catch (const std::exception& e) {
    throw StartError("cannot bring the database " + svc.database().string() + " up to date: " + e.what());
  }
  try {
    language::load(svc.database());
  } catch (const std::exception& e) {
    throw StartError("cannot read the interface language from " + svc.database().string() + ": " + e.what());
  }
}

std::string session_secret(const std::string& configured, const std::filesystem::path& root) {
  if (!configured.empty()) return configured;
  auto file = root / SECRET_KEY_FILE;
  std::ifstream in(file);
  std::string key;
  if (in && std::getline(in, key) && key.size() >= 32) return key;
  if (sodium_init() < 0) throw StartError("libsodium could not start");
  unsigned char raw[32];
  randombytes_buf(raw, sizeof raw);
  char hex[sizeof raw * 2 + 1];
  sodium_bin2hex(hex, sizeof hex, raw, sizeof raw);
  key = hex;
  try {
    // Whole or not at all: a torn key would be taken for a new one.
    write_file_durably(file, key + "\n", true);
  } catch (const std::exception& e) {
    throw StartError(e.what());
  }
  return key;
}

void set_up_web_service(Program& program, EventSink& events) {
  auto& svc = program.svc;
  svc.events = &events;
  svc.daily_log.open(svc.database().parent_path() / LOGS_FOLDER, svc.settings.LOG_KEEP_DAYS);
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

void start_web_service(Program& program) {
  program.web_thread = std::thread([&program] {
    if (!program.server->bind("0.0.0.0", program.svc.port)) {
      spdlog::warn("port {} cannot be bound: the web service does not run", program.svc.port);
      return;
    }
    program.server->listen();
  });
  program.svc.storage.start_housekeeping(program.svc);
}

void stop_web_service(Program& program) {
  program.svc.storage.stop_housekeeping();
  program.svc.storage.wait();
  if (program.server && program.server->ready()) program.server->stop();
  if (program.web_thread.joinable()) program.web_thread.join();
}
