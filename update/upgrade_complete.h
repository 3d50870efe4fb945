// The new version's part of an update on Windows: upgrade.bat only renames
// the folders (the old one aside, still holding the shop's data) and starts
// the new program, which then moves the data into its own folder here, early
// at start, before anything opens it. The shop's data only ever moves by a
// rename within one volume (journalled by the file system, no data written),
// and each step can be found done or not done by looking, so a start cut
// short at any point (power cut, crash) is finished by the next start.
#pragma once

#include <filesystem>
#include <functional>
#include <optional>

namespace update {

// The folder beside `program` (the running program's folder) that holds the
// upgrade marker: the previous version left by upgrade.bat. nullopt when
// there is none.
std::optional<std::filesystem::path> previous_program(const std::filesystem::path& program);

// Moves what the installation keeps (KEPT_FILES, KEPT_FOLDERS) from the
// previous version's folder into `program`, over what the update archive
// brought under the same names, then removes the previous folder, its marker
// last. Nothing to do without a previous folder. `after_step` runs after
// each change on the disk (a test stops the run there); throws when a step
// fails, leaving the rest for the next start.
void complete_upgrade(const std::filesystem::path& program, const std::function<void()>& after_step = {});

// complete_upgrade for the starting program, under a lock so that a second
// start at the same moment waits for the first. Throws when it cannot be
// completed: the program must not start on the archive's fresh database
// while the shop's waits beside it.
void complete_upgrade_at_start(const std::filesystem::path& program);

// Renames the folder `from` to `to` (which must not exist) and waits until
// the rename is on the disk.
void rename_folder_durably(const std::filesystem::path& from, const std::filesystem::path& to);

// Held while complete_upgrade runs: an exclusive lock on `file` (made when
// missing, removed when let go); waits while another process holds it.
class UpgradeLock {
 public:
  explicit UpgradeLock(const std::filesystem::path& file);
  ~UpgradeLock();
  UpgradeLock(const UpgradeLock&) = delete;
  UpgradeLock& operator=(const UpgradeLock&) = delete;

 private:
  void* handle_;
  std::filesystem::path file_;
};

}  // namespace update
