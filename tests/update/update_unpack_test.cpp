/*
 * These tests cover how a ZIP entry's name becomes a path under the target folder, and how a whole
 * archive is unpacked to disk. The first compares names with the relative paths expected of them;
 * the second writes small archives and looks at the resulting files, modes and exceptions.
 */
#include "update/update_unpack.h"

#include <gtest/gtest.h>

#include "tests/support/program_folder.h"
#include "update_standin.h"

namespace {

using update::entry_target;
namespace fs = std::filesystem;

// Both slashes separate parts, and a drive prefix is dropped. A ".." is dropped too, not resolved:
// "sub/../../up.txt" gives "sub/up.txt". An empty target means that no name is left.
TEST(EntryTarget, EveryNameStaysInside) {
  struct Case {
    const char* name;
    const char* target;
  } cases[] = {
      {"ok.txt", "ok.txt"},
      {"sub/dir/ok2.txt", "sub/dir/ok2.txt"},
      {"sub/dir/", "sub/dir"},
      {"./dot/./ok3.txt", "dot/ok3.txt"},
      {"sub//double.txt", "sub/double.txt"},
      {"../x", "x"},
      {"/abs", "abs"},
      {"C:\\x", "x"},
      {"c:relative", "relative"},
      {"a\\..\\..\\b", "a/b"},
      {"sub/../../up.txt", "sub/up.txt"},
      {"\\\\server\\share\\y", "server/share/y"},
      {"..", ""},
      {"a/..", "a"},
      {".../x", "x"},
      {"name. ", "name"},
      {"file.txt:stream", "file.txt_stream"},
      {"what?*.txt", "what__.txt"},
      {"中文/名字.txt", "中文/名字.txt"},
  };
  for (const auto& c : cases) EXPECT_EQ(entry_target(c.name), c.target) << c.name;
}

TEST(UnpackArchive, FoldersFilesAndFailures) {
  testsupport::TempFolder folder("corvanta-unpack");
  // The unnamed stream closes at the end of the statement, so the archive is complete on disk
  // before it is unpacked.
  std::ofstream(folder / "a.zip", std::ios::binary) << updatetest::make_zip(
      {{"empty/", "", 040755}, {"bin/run", "#!/bin/sh\n", 0100750}, {"data.txt", "d", 0100600}});
  update::unpack_archive(folder / "a.zip", folder / "out");
  EXPECT_TRUE(fs::is_directory(folder / "out" / "empty"));
  EXPECT_EQ(updatetest::read_text(folder / "out" / "bin" / "run"), "#!/bin/sh\n");
#ifndef _WIN32
  // Windows files have no execute bits: there the name makes a program.
  auto run = fs::status(folder / "out" / "bin" / "run").permissions();
  EXPECT_NE(run & fs::perms::owner_exec, fs::perms::none);
  EXPECT_NE(run & fs::perms::group_exec, fs::perms::none);
  EXPECT_EQ(fs::status(folder / "out" / "data.txt").permissions() & fs::perms::owner_exec, fs::perms::none);
#endif

  // Starts with the signature of a ZIP entry but has no directory of entries, so a look at the
  // first bytes would not reveal it.
  std::ofstream(folder / "bad.zip", std::ios::binary) << "PK\x03\x04 but nothing more";
  EXPECT_THROW(update::unpack_archive(folder / "bad.zip", folder / "bad"), std::exception);
  EXPECT_THROW(update::unpack_archive(folder / "missing.zip", folder / "missing"), std::exception);
}

}  // namespace
