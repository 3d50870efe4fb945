// A folder on a disk that can lose power (power_cut_disk.h), mounted with
// FUSE in the test's own process (POSIX only). Programs use it as any folder;
// the test reads the disk's record, marks points in it, and cuts the power.
//
// The control file `.powercut` at the top of the mount does the same for a
// program outside the test: reading it gives "ops N fsyncs N renames N";
// writing "sync" puts everything on disk and starts the record afresh,
// "syncfs" puts everything on disk as a recorded operation (FUSE does not
// pass sync(1) or syncfs on to the file system: a test stands in for them
// with this), "cut"
// drops what is not on disk, "cut random SEED" keeps a random part of it
// (CutKind). Cut only while no program has a file of the mount open.
//
// The test's own process must not map a file of the mount into memory (as
// SQLite does with a WAL database's -shm file): the mapping and the FUSE
// thread of the same process would wait for each other. Make such files
// elsewhere and copy them in.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "power_cut_disk.h"

namespace testsupport {

class PowerCutFolder {
 public:
  // Why a FUSE folder cannot be mounted here, or nullopt when it can.
  static std::optional<std::string> unavailable();

  // Mounts an empty disk at `mountpoint` (an existing empty folder).
  explicit PowerCutFolder(std::filesystem::path mountpoint);
  ~PowerCutFolder();
  PowerCutFolder(const PowerCutFolder&) = delete;
  PowerCutFolder& operator=(const PowerCutFolder&) = delete;

  const std::filesystem::path& path() const { return mountpoint_; }
  // Runs `fn` on the disk, with no request of the mount between.
  void with_disk(const std::function<void(PowerCutDisk&)>& fn);
  // Operations recorded since the last sync_everything.
  size_t recorded();

  struct State;

 private:
  std::filesystem::path mountpoint_;
  std::unique_ptr<State> state_;
};

}  // namespace testsupport
