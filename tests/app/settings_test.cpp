// The plotter limits as settings.toml gives them, their defaults, and the
// values that must stop the start.
#include "app/settings.h"

#include <gtest/gtest.h>

#include <fstream>

#include "program_folder.h"

namespace {

namespace fs = std::filesystem;

struct SettingsFile : ::testing::Test {
  fs::path folder = testsupport::make_temp_folder("corvanta-settings");
  ~SettingsFile() override { fs::remove_all(folder); }
  Settings load(const std::string& text) {
    std::ofstream(folder / "settings.toml") << text;
    return load_settings(folder / "settings.toml");
  }
};

TEST_F(SettingsFile, PlotterLimitsAndTheirDefaults) {
  Settings none = load("BLT_KEY = \"12345678\"\n");
  EXPECT_TRUE(none.PLOTTER_PORTS.empty());
  EXPECT_EQ(none.PLOTTER_STALL_SECONDS, 60);
  EXPECT_EQ(none.PLT_FOLDER_LIMIT_MB, 1024);

  Settings set = load(
      "PLOTTER_PORTS = [\"/dev/ttyUSB*\", \"/dev/pts/*\"]\nPLOTTER_STALL_SECONDS = 5\n"
      "PLT_FOLDER_LIMIT_MB = 200\n");
  EXPECT_EQ(set.PLOTTER_PORTS, (std::vector<std::string>{"/dev/ttyUSB*", "/dev/pts/*"}));
  EXPECT_EQ(set.PLOTTER_STALL_SECONDS, 5);
  EXPECT_EQ(set.PLT_FOLDER_LIMIT_MB, 200);
  EXPECT_EQ(load("PLOTTER_STALL_SECONDS = 0.5\n").PLOTTER_STALL_SECONDS, 0.5);
}

TEST_F(SettingsFile, LimitsThatMakeNoSenseStopTheStart) {
  for (const char* text :
       {"PLOTTER_PORTS = \"/dev/pts/*\"\n", "PLOTTER_STALL_SECONDS = 0\n", "PLOTTER_STALL_SECONDS = -1\n",
        "PLOTTER_STALL_SECONDS = 1e9\n", "PLOTTER_STALL_SECONDS = \"60\"\n", "PLT_FOLDER_LIMIT_MB = 0\n",
        "PLT_FOLDER_LIMIT_MB = 1.5\n"})
    EXPECT_THROW(load(text), SettingsError) << text;
}

}  // namespace
