// The script that swaps the folders after an update: it waits for the old
// process to end, removes the program's folder, renames PrintTest to
// PrinterProgram, starts the new program from there and removes itself.
#pragma once

#include <filesystem>
#include <string>

#include "shell/update_paths.h"

namespace update {

inline constexpr const char* WINDOWS_PROGRAM = "Corvanta.exe";
inline constexpr const char* POSIX_PROGRAM = "corvanta";
// The old process ends at once after starting the script; this is its time.
inline constexpr int SCRIPT_PAUSE_SECONDS = 2;

// upgrade.bat for a Windows program folder such as C:\shop\PrinterProgram,
// as UTF-8 text: six lines ended by CR LF, none after the last.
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
