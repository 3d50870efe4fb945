// The script that swaps the folders after an update: it waits for the old
// process to end, carries the installation's own data (database, session key,
// settings, pictures, cut files) into the new version, removes the program's
// folder, renames PrintTest to PrinterProgram, starts the new program from
// there and removes itself. An update archive holds a fresh database; without
// the carrying step every job, the ticket counter and the passwords would be
// lost. If carrying fails, the script stops before anything is removed.
#pragma once

#include <filesystem>
#include <string>

#include "shell/update/update_paths.h"

namespace update {

inline constexpr const char* WINDOWS_PROGRAM = "Corvanta.exe";
inline constexpr const char* POSIX_PROGRAM = "corvanta";
// The old process ends at once after starting the script; this is its time.
inline constexpr int SCRIPT_PAUSE_SECONDS = 2;

// What stays with the installation across an update, relative to its folder.
inline constexpr const char* KEPT_FILES[] = {"db/printer.db", "db/printer.db-wal", "db/printer.db-shm",
                                             "db/secret_key", "settings.toml"};
inline constexpr const char* KEPT_FOLDERS[] = {"photo", "plt"};

// upgrade.bat for a Windows program folder such as C:\shop\PrinterProgram,
// as UTF-8 text: lines ended by CR LF, none after the last.
std::string upgrade_bat(const std::string& program_folder);

// upgrade.sh, the same steps for a POSIX shell.
std::string upgrade_sh(const UpdatePaths& paths);

// Writes the platform's script into the top folder (upgrade.bat in the ANSI
// code page, or upgrade.sh) and returns its path; throws when it cannot.
std::filesystem::path write_upgrade_script(const UpdatePaths& paths);

// Starts the script as a process of its own in `working_folder`, not tied to
// this process; throws when it cannot be started.
void start_upgrade_script(const std::filesystem::path& script, const std::filesystem::path& working_folder);

}  // namespace update
