// corvanta: the print and film-cutting service of the shop.
#include <sodium.h>
#include <spdlog/sinks/stdout_color_sinks.h>
#include <spdlog/spdlog.h>

#include <CLI/CLI.hpp>
#include <cstdio>
#include <iostream>
#include <string>

#include "base/path_text.h"
#include "base/restart.h"
#include "app/startup.h"
#include "base/platform.h"
#include "store/backup.h"
#include "store/database.h"
#include "store/migrations.h"
#include "web/http/files.h"

#ifdef WITH_GUI
#include "app/window_wx.h"
#endif

namespace {

// Only the line feed is removed by getline, so text piped in with Windows line ends would
// otherwise leave a carriage return in the password. Input that ends or fails gives an empty
// string: init_db then generates a password, while set_password refuses.
std::string read_password_line() {
  std::string line;
  std::getline(std::cin, line);
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Creates the database once and returns the exit status of the process. A database that already
// exists is left alone, so running the command again cannot replace the shop's data.
int init_db(const Options& options) {
  auto database = options.root / store::DATABASE;
  if (std::filesystem::exists(database)) {
    write_output(stderr, text_of(database) + " already exists; nothing was changed.\n");
    return 1;
  }
  // A password given on standard input (one line), else a generated one.
  std::string password = stdin_is_terminal() ? "" : read_password_line();
  bool generated = password.empty();
  if (generated) {
    // Has to succeed before randombytes_buf is used. It returns 1 when the library was already
    // initialised, so only a negative result is a failure.
    if (sodium_init() < 0) return 1;
    // Nine bytes are 72 bits, which make exactly 12 base64 characters of 6 bits each, so no
    // padding is needed. The encoded length below counts the terminating NUL too, which makes the
    // buffer 13 bytes.
    unsigned char raw[9];
    randombytes_buf(raw, sizeof raw);
    char text[sodium_base64_ENCODED_LEN(sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING)];
    sodium_bin2base64(text, sizeof text, raw, sizeof raw, sodium_base64_VARIANT_URLSAFE_NO_PADDING);
    password = text;
  }
  try {
    store::create_database(database, web::read_file(options.root / "db" / "schema.sql"), password);
  } catch (const std::exception& e) {
    write_output(stderr, std::string("cannot create the database: ") + e.what() + "\n");
    return 1;
  }
  write_output(stdout, "Created " + text_of(database) + ".\n");
  // A password that came from standard input is not echoed; only a generated one has to be told to
  // the owner.
  if (generated) write_output(stdout, "Administrator: admin   password: " + password + "\n(shown only this once)\n");
  return 0;
}

// Unlike init_db, an empty line is refused here rather than replaced by a generated password, so a
// script whose input is missing changes nothing.
int set_password(const Options& options, const std::string& name) {
  std::string password = read_password_line();
  if (password.empty()) {
    write_output(stderr, "an empty password was given; nothing was changed.\n");
    return 1;
  }
  try {
    // The program may not have run since an update: the database may be older.
    store::migrate(options.root / store::DATABASE);
    store::write_password(options.root / store::DATABASE, name, password);
  } catch (const std::exception& e) {
    write_output(stderr, std::string("cannot change the password: ") + e.what() + "\n");
    return 1;
  }
  write_output(stdout, "The password of " + name + " was changed.\n");
  return 0;
}

// Puts a backup in place of the database, the program being stopped.
int restore(const Options& options, const std::filesystem::path& file) {
  // The claim is held until the process ends, so a start of the program while the file is being
  // replaced finds it taken and goes no further.
  if (!claim_single_instance()) {
    write_output(stderr, "the program is running: stop it, then restore.\n");
    return 1;
  }
  auto database = options.root / store::DATABASE;
  // Asked before the database is touched, which is why this message can promise that nothing was
  // changed. The one for an exception below makes no such promise, as the work may have begun by
  // then.
  if (auto refusal = store::restore_refusal(file)) {
    write_output(stderr, "cannot restore: " + *refusal + "\nnothing was changed.\n");
    return 1;
  }
  try {
    auto kept = store::restore_database(file, database);
    write_output(stdout, "Restored " + text_of(database) + " from " + text_of(file) + ".\n");
    if (!kept.empty()) write_output(stdout, "The replaced database was kept as " + text_of(kept) + ".\n");
  } catch (const std::exception& e) {
    write_output(stderr, std::string("cannot restore: ") + e.what() + "\n");
    return 1;
  }
  return 0;
}

// Headless: serve until asked to stop (Ctrl+C, SIGTERM).
int run_headless(Program& program) {
  prepare_stop_signal();
  // Static because program.svc.events keeps a pointer to it, and the program object belongs to run
  // and outlives this call.
  static StdoutEventSink events;
  set_up_web_service(program, events);
  // The returned text can be dropped: start_web_service has already logged it.
  start_web_service(program);
  keep_awake();
  wait_for_stop_signal();
  // Joins the web thread. Destroying a std::thread that is still joinable would terminate the
  // process when run gives up its Program.
  stop_web_service(program);
  return 0;
}

// Logs the cause before the message box is shown, as the box blocks until somebody closes it. The
// result is the exit status, so callers can return it directly.
int start_failed(const Options& options, const std::string& why, int argc, char** argv) {
  write_output(stderr, "corvanta: " + why + "\n");
  log_start_failure(options.root, why);
#ifdef WITH_GUI
  // Started from a shortcut nobody sees the standard error.
  if (!options.headless && window_available()) show_start_failure(why, argc, argv);
#else
  (void)argc;
  (void)argv;
#endif
  return 1;
}

int run(int argc, char** argv) {
  CLI::App cli{"Corvanta print and film-cutting service"};
  Options options;
  std::string log_level = "warning";
  bool do_init_db = false;
  std::string password_user;
  cli.add_flag("--headless", options.headless, "run without the window");
  cli.add_option("--port", options.port, "HTTP port (0: any free port)")->check(CLI::Range(0, 65535));
  std::string settings_file;
  cli.add_option("--settings", settings_file, "settings file");
  cli.add_option("--log-level", log_level, "diagnostics threshold")
      ->check(CLI::IsMember({"trace", "debug", "info", "warning", "error", "critical", "off"}));
  cli.add_flag("--init-db", do_init_db, "create db/printer.db for a new installation");
  cli.add_option("--set-password", password_user, "read a new password for NAME from standard input");
  std::string restore_file;
  cli.add_option("--restore", restore_file, "put the backup FILE in place of db/printer.db (program stopped)");
  // Parsed from UTF-8 text; paths are made from it below.
  std::vector<std::string> args = utf8_arguments(argc, argv);
  // These pointers refer to the strings in args, which must stay alive and unchanged until parsing
  // is done.
  std::vector<const char*> arg_texts;
  for (const auto& a : args) arg_texts.push_back(a.c_str());
  // The macro returns from run by itself on a parse error, and also after --help.
  CLI11_PARSE(cli, static_cast<int>(arg_texts.size()), arg_texts.data());
  std::filesystem::path restore_path;
  try {
    if (!settings_file.empty()) {
      options.settings = path_of(settings_file);
      options.settings_named = true;
    }
    restore_path = path_of(restore_file);
  } catch (const std::exception& e) {
    write_output(stderr, std::string("corvanta: a path on the command line is not UTF-8 text: ") + e.what() + "\n");
    return 1;
  }
  // Passed as pointers because enter_program_folder rewrites the paths in place. The default
  // settings.toml is left out on purpose of the list's rule: started in /home/u, "--settings
  // my.toml" becomes /home/u/my.toml, while the default is looked up in the program's folder.
  std::vector<std::filesystem::path*> named{&restore_path};
  if (options.settings_named) named.push_back(&options.settings);
  enter_program_folder(named);

  spdlog::set_default_logger(spdlog::stderr_color_mt("corvanta"));
  // An unknown name would become "off" in from_str; the IsMember check above keeps a misspelt
  // level from silencing the diagnostics.
  spdlog::set_level(spdlog::level::from_str(log_level == "warning" ? "warn" : log_level));

  try {
    // Ahead of the commands below: init_db decides by whether a database exists, so data still to
    // be moved in must be in place first.
    complete_update();
  } catch (const StartError& e) {
    return start_failed(options, e.what(), argc, argv);
  }

  // Each of these commands ends the process without serving. When several are given, the first in
  // this order is the one carried out.
  if (do_init_db) return init_db(options);
  if (!password_user.empty()) return set_password(options, password_user);
  if (!restore_file.empty()) return restore(options, restore_path);

  // Remembers a claim made in the first-run branch. Claiming again would fail on Windows, where
  // the mutex this process already made counts as existing, and the program would take itself for
  // a second instance.
  bool claimed = false;
#ifdef WITH_GUI
  // A new installation started by a double-click needs nothing else: its
  // settings from the example, its database with the password the owner
  // chooses in a dialog. Scripts (--headless, --init-db) are left as they are.
  if (!options.headless && window_available()) {
    create_settings_from_example(options);
    if (!std::filesystem::exists(options.root / store::DATABASE)) {
      // Claimed before the dialog, so that a second start shows this one.
      claimed = claim_single_instance();
      if (!claimed) {
        ask_to_show_window();
        write_output(stdout, "App instance already running\n");
        return 0;
      }
      // The cause has been shown by then, or the owner cancelled, so nothing more is printed.
      if (!create_first_database(options, argc, argv)) return 1;
    }
  }
#endif

  Program program;
  try {
    load_configuration(program, options);
    if (!claimed && !claim_single_instance()) {
      ask_to_show_window();
      write_output(stdout, "App instance already running\n");
      return 0;
    }
#ifdef WITH_GUI
    if (!options.headless && window_available()) return run_window(program, argc, argv);
#endif
    return run_headless(program);
  } catch (const StartError& e) {
    return start_failed(options, e.what(), argc, argv);
  }
}

}  // namespace

int main(int argc, char** argv) {
  // Comes before run, which claims the single instance: after a restart the earlier process may
  // still hold that claim.
  wait_for_previous_instance();
  tune_memory_allocator();
  use_parent_console();
  // Kept in a variable so that the console is released after the last output and before the
  // process exits.
  int status = run(argc, argv);
  release_parent_console();
  return status;
}
