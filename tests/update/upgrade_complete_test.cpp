// The new program's part of a Windows update, on a real folder tree: the
// shop's data moved out of the previous version's folder, whole after a run
// stopped after any of its steps and started again.
#include "update/upgrade_complete.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <sstream>

#include "tests/support/temp_folder.h"
#include "update/update_paths.h"
#include "update/upgrade_script.h"

namespace {

using namespace update;
namespace fs = std::filesystem;
using Tree = std::map<std::string, std::string>;  // path under the top folder -> content

void write(const fs::path& file, const std::string& text) {
  fs::create_directories(file.parent_path());
  std::ofstream(file, std::ios::binary) << text;
}

Tree tree(const fs::path& top) {
  Tree t;
  for (const auto& entry : fs::recursive_directory_iterator(top)) {
    std::string name = fs::relative(entry.path(), top).generic_string();
    if (entry.is_directory()) {
      if (fs::is_empty(entry.path())) t[name + "/"] = "";
      continue;
    }
    std::ifstream in(entry.path(), std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    t[name] = text.str();
  }
  return t;
}

struct Stop {};

// The top folder as upgrade.bat leaves it: the old version aside with the
// shop's data (a database with its WAL), the new one in PrinterProgram with
// the archive's fresh database, a stray -shm and a sample picture.
class Upgrade : public ::testing::Test {
 protected:
  void lay_out(const std::string& old_name = PREVIOUS_PROGRAM_FOLDER) {
    fs::path old = top_ / old_name;
    write(old / UPGRADE_MARKER, "");
    write(old / WINDOWS_PROGRAM, "1.6");
    write(old / "templates" / "index.html", "<p>1.6</p>");
    write(old / "db" / "printer.db", "the shop's jobs");
    write(old / "db" / "printer.db-wal", "the shop's last jobs");
    write(old / "db" / "secret_key", "key");
    write(old / "db" / "schema.sql", "old schema");
    write(old / "settings.toml", "BLT_KEY = \"12345678\"\n");
    write(old / "photo" / "net_img" / "a.jpg", "picture");
    write(old / "photo" / "ico_img" / "b.png", "icon");
    write(old / "plt" / "cut.plt", "IN;");
    write(program() / WINDOWS_PROGRAM, "1.7");
    write(program() / "templates" / "index.html", "<p>1.7</p>");
    write(program() / "db" / "printer.db", "fresh");
    write(program() / "db" / "printer.db-shm", "fresh index");
    write(program() / "db" / "schema.sql", "new schema");
    write(program() / "photo" / "net_img" / "sample.jpg", "sample");
  }
  fs::path program() const { return top_ / NEW_PROGRAM_FOLDER; }

  const Tree upgraded_{
      {"PrinterProgram/Corvanta.exe", "1.7"},
      {"PrinterProgram/templates/index.html", "<p>1.7</p>"},
      {"PrinterProgram/db/printer.db", "the shop's jobs"},
      {"PrinterProgram/db/printer.db-wal", "the shop's last jobs"},
      {"PrinterProgram/db/secret_key", "key"},
      {"PrinterProgram/db/schema.sql", "new schema"},
      {"PrinterProgram/settings.toml", "BLT_KEY = \"12345678\"\n"},
      {"PrinterProgram/photo/net_img/a.jpg", "picture"},
      {"PrinterProgram/photo/net_img/sample.jpg", "sample"},
      {"PrinterProgram/photo/ico_img/b.png", "icon"},
      {"PrinterProgram/plt/cut.plt", "IN;"},
  };
  testsupport::TempFolder temp_{"corvanta-upgrade"};
  fs::path top_ = temp_ / "shop";
};

TEST_F(Upgrade, TheShopsDataMovesInAndThePreviousVersionGoes) {
  for (std::string old_name : {PREVIOUS_PROGRAM_FOLDER, "Programa 1.6"}) {
    SCOPED_TRACE(old_name);
    fs::remove_all(top_);
    lay_out(old_name);
    ASSERT_EQ(previous_program(program()), top_ / old_name);
    complete_upgrade(program());
    EXPECT_EQ(tree(top_), upgraded_);
    EXPECT_EQ(previous_program(program()), std::nullopt);
  }
}

// A start cut short after any step (power cut, crash) leaves the rest to the
// next start, which finishes it: nothing of the shop's is lost or doubled.
TEST_F(Upgrade, ARunStoppedAfterAnyStepIsFinishedByTheNext) {
  lay_out();
  int steps = 0;
  complete_upgrade(program(), [&] { ++steps; });
  ASSERT_GT(steps, 10);
  for (int stop_after = 1; stop_after <= steps; ++stop_after) {
    SCOPED_TRACE("stopped after step " + std::to_string(stop_after));
    fs::remove_all(top_);
    lay_out();
    int done = 0;
    EXPECT_THROW(complete_upgrade(program(),
                                  [&] {
                                    if (++done == stop_after) throw Stop{};
                                  }),
                 Stop);
    complete_upgrade(program());
    EXPECT_EQ(tree(top_), upgraded_);
    complete_upgrade(program());
    EXPECT_EQ(tree(top_), upgraded_);
  }
}

// The previous release's upgrade.bat copies the data and removes the old
// folder itself: nothing is beside the new program then. A PreviousProgram
// without the marker is not an update's (upgrade.sh's, cut short, or
// someone's): it is left alone unless it is empty.
TEST_F(Upgrade, NothingBesideTheProgramIsTakenForAPreviousVersion) {
  lay_out();
  // The old version started from PreviousProgram after a swap cut short
  // between its renames: its own folder is no previous version.
  fs::remove_all(program());
  Tree old = tree(top_);
  complete_upgrade_at_start(top_ / PREVIOUS_PROGRAM_FOLDER);
  EXPECT_EQ(tree(top_), old);

  fs::remove_all(top_);
  lay_out();
  fs::remove_all(top_ / PREVIOUS_PROGRAM_FOLDER);
  write(top_ / "Other" / "db" / "printer.db", "another shop's jobs");
  Tree before = tree(top_);
  complete_upgrade(program());
  EXPECT_EQ(tree(top_), before);

  fs::create_directories(top_ / PREVIOUS_PROGRAM_FOLDER);
  complete_upgrade_at_start(program());
  EXPECT_EQ(tree(top_), before);

  write(top_ / PREVIOUS_PROGRAM_FOLDER / "db" / "printer.db", "jobs");
  complete_upgrade_at_start(program());
  EXPECT_EQ(tree(top_).at("PreviousProgram/db/printer.db"), "jobs");
  EXPECT_EQ(tree(top_).at("PrinterProgram/db/printer.db"), "fresh");
}

}  // namespace
