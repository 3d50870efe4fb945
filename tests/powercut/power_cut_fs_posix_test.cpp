// The power-cut folder itself: what a cut keeps, through the real system
// calls of a program.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <fstream>

#include "power_cut_fs.h"
#include "temp_folder.h"
#include "web/http/files.h"

namespace fs = std::filesystem;
using namespace testsupport;

namespace {

void write_file(const fs::path& file, const std::string& text, bool sync) {
  int fd = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::write(fd, text.data(), text.size()), static_cast<ssize_t>(text.size()));
  if (sync) fsync(fd);
  close(fd);
}

void sync_folder(const fs::path& folder) {
  int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
  ASSERT_GE(fd, 0);
  fsync(fd);
  close(fd);
}

// The file's content after a cut, or "absent".
std::string after_cut(PowerCutFolder& folder, const std::string& name, CutKind kind = CutKind::drop_unsynced,
                      unsigned seed = 1) {
  std::string out = "absent";
  folder.with_disk([&](PowerCutDisk& d) {
    std::mt19937_64 random(seed);
    auto left = d.cut(kind, random);
    if (auto n = left.find(name)) out = left.content(*n);
  });
  return out;
}

}  // namespace

TEST(PowerCutFolder, KeepsWhatWasSyncedAndNothingElse) {
  if (auto why = PowerCutFolder::unavailable()) GTEST_SKIP() << *why;
  TempFolder mount("powercut");
  PowerCutFolder folder(mount.path());
  const std::string text(10000, 'x');

  // Written, renamed, folder synced, but the file never: a name for an empty file.
  write_file(mount / "a.part", text, false);
  fs::rename(mount / "a.part", mount / "a");
  EXPECT_EQ(after_cut(folder, "a"), "absent");
  sync_folder(mount);
  EXPECT_EQ(after_cut(folder, "a"), "");

  // Synced before the rename, the folder after: whole.
  write_file(mount / "b.part", text, true);
  fs::rename(mount / "b.part", mount / "b");
  EXPECT_EQ(after_cut(folder, "b"), "absent");
  sync_folder(mount);
  EXPECT_EQ(after_cut(folder, "b"), text);

  // A random cut may tear an unsynced file at its pages, never a synced one.
  write_file(mount / "c", text, false);
  sync_folder(mount);
  bool torn = false;
  for (unsigned seed = 0; seed < 20; ++seed) {
    auto c = after_cut(folder, "c", CutKind::random_subset, seed);
    torn |= c != text && c != "";
    EXPECT_EQ(after_cut(folder, "b", CutKind::random_subset, seed), text);
  }
  EXPECT_TRUE(torn);

  // The control file counts and cuts.
  EXPECT_EQ(web::read_file(mount / ".powercut").substr(0, 4), "ops ");
  fs::remove(mount / "b");
  { std::ofstream(mount / ".powercut") << "cut"; }
  EXPECT_TRUE(fs::exists(mount / "b"));
  EXPECT_EQ(fs::file_size(mount / "a"), 0u);
  EXPECT_EQ(web::read_file(mount / "b"), text);
}
