// The script that swaps the folders after an update: it waits for the old
// process to end, puts the new version in place of the old one, starts it
// from PrinterProgram and removes itself. The installation's own data
// (database, session key, settings, pictures, cut files) must come along:
// an update archive holds a fresh database, and without it every job, the
// ticket counter and the passwords would be lost. upgrade.sh copies it into
// the new version and syncs before the old one goes; upgrade.bat leaves the
// old version aside and the new program moves the data over when it starts
// (upgrade_complete.h). If any step before the swap fails, the script stops
// before anything is removed.
#pragma once

#include <filesystem>
#include <string>

#include "update/update_paths.h"

namespace update {

inline constexpr const char* WINDOWS_PROGRAM = "Corvanta.exe";
inline constexpr const char* POSIX_PROGRAM = "corvanta";
// The old process ends at once after starting the script; this is its time.
inline constexpr int SCRIPT_PAUSE_SECONDS = 2;
// How long upgrade.bat waits for the old process to end before it gives up
// (and leaves everything as it was).
inline constexpr int SCRIPT_WAIT_SECONDS = 60;
// upgrade.bat's files: the lock, held by the old process until it ends (and
// by the new one while it moves the data over), in the top folder; the
// marker in the old program's folder, by which the script and the new
// program find that folder without its name being written anywhere.
inline constexpr const char* UPGRADE_LOCK = "upgrade.lock";
inline constexpr const char* UPGRADE_MARKER = "upgrade.from";
// Where the old version waits while the new one takes its name (and, on
// Windows, until the new program has moved the shop's data out of it).
inline constexpr const char* PREVIOUS_PROGRAM_FOLDER = "PreviousProgram";

// What stays with the installation across an update, relative to its folder.
inline constexpr const char* KEPT_FILES[] = {"db/printer.db", "db/printer.db-wal", "db/printer.db-shm",
                                             "db/secret_key", "settings.toml"};
inline constexpr const char* KEPT_FOLDERS[] = {"photo", "plt"};

// upgrade.bat: plain ASCII whatever the folders are called (cmd reads a
// batch file in the OEM code page and expands '%' in its text), lines ended by
// CR LF, none after the last. It runs in the top folder.
std::string upgrade_bat();

// upgrade.sh, the same steps for a POSIX shell.
std::string upgrade_sh(const UpdatePaths& paths);

// Writes the platform's script into the top folder (upgrade.bat with its
// marker, or upgrade.sh) and returns its path; throws when it cannot.
std::filesystem::path write_upgrade_script(const UpdatePaths& paths);

// Starts the script as a process of its own, not tied to this process (in
// the program's folder on POSIX, the top folder on Windows); throws when it
// cannot be started.
void start_upgrade_script(const std::filesystem::path& script, const UpdatePaths& paths);

}  // namespace update
