// The program binary in a folder of its own, for tests of the whole process.
#pragma once

#ifndef _WIN32
#include <sys/types.h>
#endif

#include <filesystem>
#include <optional>
#include <string>

#include "temp_folder.h"

namespace testsupport {

inline const std::string PROGRAM = PROGRAM_PATH;

#ifdef _WIN32
using ChildProcess = void*;  // a process handle
#else
using ChildProcess = pid_t;
#endif

struct ProgramRun {
  int status;       // exit status, -1 when killed
  std::string out;  // standard output and error
};

// A new installation folder: db/schema.sql and the templates, no database.
TempFolder fresh_install();
// Runs the program (or a copy of it, `program`) to its end in `dir`; `input`
// goes to its standard input. `args` are split at spaces, except within
// single quotes.
ProgramRun run_program(const std::filesystem::path& dir, const std::string& args, const std::string& input = "",
                       const std::filesystem::path& program = PROGRAM);
// Starts the headless service in `dir` on `port`, output discarded, with its
// own single-instance folder; returns at once.
ChildProcess start_service(const std::filesystem::path& dir, int port, const std::filesystem::path& program = PROGRAM);
// Asks the service to end and waits for it: its exit status. A Windows
// program started without a console cannot be asked (no Ctrl+C reaches
// it): it is ended as by end_service_now, and the status is nullopt.
std::optional<int> stop_service(ChildProcess service);
// Ends the service at once, as a power cut would, and waits for it.
void end_service_now(ChildProcess service);
// Waits until the service answers on `port` (false after 20 s).
bool wait_for_service(int port);
// A port nobody listens on right now, which no outgoing connection takes.
int free_port();

}  // namespace testsupport
