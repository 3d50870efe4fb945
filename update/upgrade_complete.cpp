#include "update/upgrade_complete.h"

#include <spdlog/spdlog.h>

#include <string>
#include <vector>

#include "base/durable_file.h"
#include "base/path_text.h"
#include "update/upgrade_script.h"

namespace update {

namespace fs = std::filesystem;

namespace {

bool present(const fs::path& path) {
  std::error_code ec;
  return fs::exists(fs::symlink_status(path, ec));
}

// Moves the folder `from` into `to`: whole when `to` is missing, else entry
// by entry, a file over the one of its name, so that what the archive
// brought there and the shop does not have stays. An entry moved is gone
// from `from`: a run cut short goes on with what is left.
void move_folder(const fs::path& from, const fs::path& to, const std::function<void()>& step) {
  if (!present(from)) return;
  if (!present(to)) {
    fs::create_directories(to.parent_path());
    rename_folder_durably(from, to);
    step();
    return;
  }
  if (!fs::is_directory(to)) {
    fs::remove(to);
    step();
    move_folder(from, to, step);
    return;
  }
  std::vector<fs::path> entries;
  for (const auto& entry : fs::directory_iterator(from)) entries.push_back(entry.path());
  for (const auto& entry : entries) {
    if (fs::is_directory(fs::symlink_status(entry))) {
      move_folder(entry, to / entry.filename(), step);
    } else {
      durable_rename(entry, to / entry.filename());
      step();
    }
  }
  fs::remove(from);
  step();
}

// Removes `path` and what is in it: false when an entry stays (on Windows,
// a file another program holds open), where remove_all would throw.
bool remove_once(const fs::path& path) {
  std::error_code ec;
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    std::vector<fs::path> entries;
    for (fs::directory_iterator it(path, ec), end; !ec && it != end; it.increment(ec)) entries.push_back(it->path());
    if (ec) return false;
    bool all = true;
    for (const auto& entry : entries) all = remove_once(entry) && all;
    if (!all) return false;
  }
  return fs::remove(path, ec) && !ec;
}

}  // namespace

std::optional<fs::path> previous_program(const fs::path& program) {
  const fs::path top = program.parent_path();
  // Never the program's own folder: the old version started from
  // PreviousProgram (a swap cut short between its renames) has nothing to
  // take from itself.
  auto previous = [&](const fs::path& folder) {
    return folder.filename() != program.filename() && present(folder / UPGRADE_MARKER);
  };
  // upgrade.bat puts the old version there when it was PrinterProgram; an
  // old folder of another name stays where it was, with its marker.
  if (previous(top / PREVIOUS_PROGRAM_FOLDER)) return top / PREVIOUS_PROGRAM_FOLDER;
  std::error_code ec;
  for (fs::directory_iterator it(top, ec), end; !ec && it != end; it.increment(ec))
    if (previous(it->path())) return it->path();
  return std::nullopt;
}

void complete_upgrade(const fs::path& program, const std::function<void()>& after_step) {
  auto step = [&] {
    if (after_step) after_step();
  };
  const fs::path top = program.parent_path();
  if (auto previous = previous_program(program)) {
    const fs::path& from = *previous;
    // upgrade.bat's renames on the disk before anything moves between the
    // folders they named. NTFS's journal keeps folder changes in order, but
    // a disk that orders them folder by folder could keep the moves into
    // the new folder and lose its new name.
    sync_folder(top);
    // The database first. While it is still in the previous folder, a -wal
    // or -shm beside the new folder's database is the archive's, and SQLite
    // would read it into the shop's database once that arrives: it goes.
    const std::string database = KEPT_FILES[0];
    if (present(from / database)) {
      for (const char* file : KEPT_FILES) {
        std::string name = file;
        if (name.rfind(database + "-", 0) == 0 && present(program / name)) {
          fs::remove(program / name);
          step();
        }
      }
    }
    for (const char* file : KEPT_FILES) {
      if (!present(from / file)) continue;
      fs::create_directories((program / file).parent_path());
      durable_rename(from / file, program / file);
      step();
    }
    for (const char* folder : KEPT_FOLDERS) move_folder(from / folder, program / folder, step);

    // The old version, its marker last, so that a removal cut short is
    // found again and finished.
    std::vector<fs::path> rest;
    for (const auto& entry : fs::directory_iterator(from))
      if (entry.path().filename() != UPGRADE_MARKER) rest.push_back(entry.path());
    for (const auto& entry : rest) {
      // The shop's data is in place by now: what of the old version stays
      // is tried again at the next start, and this one goes on.
      if (!remove_once(entry)) {
        spdlog::warn("could not remove {} yet; the next start tries again", text_of(entry));
        return;
      }
      step();
    }
    fs::remove(from / UPGRADE_MARKER);
    step();
    fs::remove(from);
    sync_folder(top);
    step();
  }
  // A removal cut short between the marker and its folder leaves the folder
  // empty, with nothing in it to keep.
  std::error_code ec;
  if (fs::is_empty(top / PREVIOUS_PROGRAM_FOLDER, ec) && !ec) {
    fs::remove(top / PREVIOUS_PROGRAM_FOLDER);
    step();
  }
}

void complete_upgrade_at_start(const fs::path& program) {
  std::error_code ec;
  auto previous = previous_program(program);
  if (!previous && !fs::exists(program.parent_path() / PREVIOUS_PROGRAM_FOLDER, ec)) return;
  UpgradeLock lock(program.parent_path() / UPGRADE_LOCK);
  if (previous) spdlog::info("moving the shop's data from {} into {}", text_of(*previous), text_of(program));
  complete_upgrade(program);
}

}  // namespace update
