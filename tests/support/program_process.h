// The program binary in a folder of its own, for tests of the whole process.
#pragma once

#include <sys/types.h>

#include <filesystem>
#include <string>

#include "temp_folder.h"

namespace testsupport {

inline const std::string PROGRAM = PROGRAM_PATH;

struct ProgramRun {
  int status;       // exit status, -1 when killed
  std::string out;  // standard output and error
};

// A new installation folder: db/schema.sql and the templates, no database.
TempFolder fresh_install();
// Runs the program to its end in `dir`; `input` goes to its standard input.
ProgramRun run_program(const std::filesystem::path& dir, const std::string& args, const std::string& input = "");
// Starts the headless service in `dir` on `port`, output discarded, with its
// own single-instance folder; returns at once.
pid_t start_service(const std::filesystem::path& dir, int port);
// Waits until the service answers on `port` (false after 20 s).
bool wait_for_service(int port);
// A loopback port nobody listens on right now.
int free_port();

}  // namespace testsupport
