// The settings file: the printer backend read into its enum, the plotter
// limits, the session time and their defaults, and the values that must
// stop the start.
#include "base/settings.h"

#include <gtest/gtest.h>

#include <fstream>
#include <optional>

#include "temp_folder.h"

namespace {

TEST(Settings, PrinterBackendFromTheFile) {
  testsupport::TempFolder folder("corvanta-settings");
  const auto file = folder / "settings.toml";
  // A missing backend key gives the system backend, but a key that is present must match a known
  // name exactly: an empty text, a capital letter or a number is refused, not replaced by the
  // default.
  const struct {
    const char* toml;
    std::optional<PrinterBackend> backend;  // nullopt: the file is refused
  } cases[] = {
      {"", PrinterBackend::system},
      {"[printer]\nname = \"P\"\n", PrinterBackend::system},
      {"[printer]\nbackend = \"system\"\n", PrinterBackend::system},
      {"[printer]\nbackend = \"simulated\"\n", PrinterBackend::simulated},
      {"[printer]\nbackend = \"none\"\n", PrinterBackend::none},
      {"[printer]\nbackend = \"laser\"\n", std::nullopt},
      {"[printer]\nbackend = \"Simulated\"\n", std::nullopt},
      {"[printer]\nbackend = \"\"\n", std::nullopt},
      {"[printer]\nbackend = 1\n", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.toml);
    // Every case rewrites the same file. The temporary stream is closed when the statement ends,
    // so the load below sees the whole text of this case and nothing of the last one.
    std::ofstream(file, std::ios::trunc) << c.toml;
    if (c.backend) {
      EXPECT_EQ(load_settings(file).printer.backend, *c.backend);
      continue;
    }
    // Caught by hand, not with EXPECT_THROW, because the message is checked too: it must contain
    // the file's name.
    try {
      load_settings(file);
      // Reached only if the load returns. It records a failure without throwing, so the remaining
      // cases still run.
      ADD_FAILURE() << "accepted";
    } catch (const SettingsError& e) {
      EXPECT_NE(std::string(e.what()).find("settings.toml"), std::string::npos) << e.what();
    }
  }
  // A file that does not exist is no error; the defaults apply.
  EXPECT_EQ(load_settings(folder / "absent.toml").printer.backend, PrinterBackend::system);
}

// GoogleTest builds a new fixture object for each TEST_F, so each test gets its own folder member
// and no settings file is carried over from another test.
struct SettingsFile : ::testing::Test {
  testsupport::TempFolder folder{"corvanta-settings"};
  // Overwrites the one settings.toml on each call and returns the Settings by value, so a result
  // from an earlier call can still be checked after a later one.
  Settings load(const std::string& text) {
    std::ofstream(folder / "settings.toml") << text;
    return load_settings(folder / "settings.toml");
  }
};

TEST_F(SettingsFile, PlotterLimitsAndTheirDefaults) {
  // The file sets only an unrelated key, so the three values checked next are the defaults.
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
  // Fractions of a second are accepted here, while a fractional PLT_FOLDER_LIMIT_MB is refused
  // further down. 0.5 has an exact binary form, so comparing for equality holds.
  EXPECT_EQ(load("PLOTTER_STALL_SECONDS = 0.5\n").PLOTTER_STALL_SECONDS, 0.5);
  // One port written by hand as a text is a list of one.
  EXPECT_EQ(load("PLOTTER_PORTS = \"/dev/ttyUSB*\"\n").PLOTTER_PORTS, std::vector<std::string>{"/dev/ttyUSB*"});
  EXPECT_THROW(load("PLOTTER_PORTS = 5\n"), SettingsError);
  // One element of the wrong type refuses the whole list; the good port beside it is not kept.
  EXPECT_THROW(load("PLOTTER_PORTS = [\"COM3\", 4]\n"), SettingsError);
}

TEST_F(SettingsFile, AFileThatCannotBeReadIsNamed) {
  // A folder where the file should be: it exists and cannot be read.
  std::filesystem::create_directory(folder / "settings.d");
  // Unlike the absent file, which gives defaults, a path that exists but cannot be read must raise
  // an error naming it.
  try {
    load_settings(folder / "settings.d");
    ADD_FAILURE() << "a folder was read as settings";
  } catch (const SettingsError& e) {
    EXPECT_NE(std::string(e.what()).find("settings.d"), std::string::npos) << e.what();
  }
}

TEST_F(SettingsFile, DaysTheEventLogKeeps) {
  EXPECT_EQ(load("BLT_KEY = \"12345678\"\n").LOG_KEEP_DAYS, 90);
  EXPECT_EQ(load("LOG_KEEP_DAYS = 7\n").LOG_KEEP_DAYS, 7);
  // Zero is a valid value here and is kept as it is, not replaced by the default of 90; the first
  // refused number is -1.
  EXPECT_EQ(load("LOG_KEEP_DAYS = 0\n").LOG_KEEP_DAYS, 0);
  EXPECT_THROW(load("LOG_KEEP_DAYS = -1\n"), SettingsError);
  EXPECT_THROW(load("LOG_KEEP_DAYS = \"90\"\n"), SettingsError);
}

TEST_F(SettingsFile, PicturesKeptAndTheFreeSpaceWarning) {
  Settings none = load("");
  EXPECT_EQ(none.PICTURE_KEEP_DAYS, 0);  // keep every picture
  EXPECT_EQ(none.FREE_SPACE_WARNING_MB, 1024);
  Settings set = load("PICTURE_KEEP_DAYS = 30\nFREE_SPACE_WARNING_MB = 0\n");
  EXPECT_EQ(set.PICTURE_KEEP_DAYS, 30);
  EXPECT_EQ(set.FREE_SPACE_WARNING_MB, 0);
  // Still the Settings of the empty file: the second load rewrote the file but not this object.
  EXPECT_EQ(none.FREE_SPACE_FLOOR_MB, 256);
  EXPECT_EQ(none.STORE_MB_PER_HOUR, 200);
  // Zero is accepted for both and must not fall back to the defaults of 256 and 200.
  Settings off = load("FREE_SPACE_FLOOR_MB = 0\nSTORE_MB_PER_HOUR = 0\n");
  EXPECT_EQ(off.FREE_SPACE_FLOOR_MB, 0);
  EXPECT_EQ(off.STORE_MB_PER_HOUR, 0);
}

// Each text holds one bad value, so a refusal can come only from that key. The stall time must be
// above zero and also has an upper bound, which 1e9 exceeds; numbers written in quotes are not
// converted.
TEST_F(SettingsFile, LimitsThatMakeNoSenseStopTheStart) {
  for (const char* text :
       {"PLOTTER_STALL_SECONDS = 0\n", "PLOTTER_STALL_SECONDS = -1\n", "PLOTTER_STALL_SECONDS = 1e9\n",
        "PLOTTER_STALL_SECONDS = \"60\"\n", "PLT_FOLDER_LIMIT_MB = 0\n", "PLT_FOLDER_LIMIT_MB = 1.5\n",
        "PICTURE_KEEP_DAYS = -1\n", "PICTURE_KEEP_DAYS = \"30\"\n", "FREE_SPACE_WARNING_MB = -5\n", "FREE_SPACE_FLOOR_MB = -1\n",
        "STORE_MB_PER_HOUR = \"200\"\n"})
    EXPECT_THROW(load(text), SettingsError) << text;
}

TEST_F(SettingsFile, SessionIdleTime) {
  struct Case {
    const char* text;
    // The marker cannot clash with a real result, since zero and negative times are refused.
    int minutes;  // -1: the file is refused
  } cases[] = {
      {"", 720},
      {"session_idle_minutes = 30\n", 30},
      {"session_idle_minutes = 0\n", -1},
      {"session_idle_minutes = -5\n", -1},
      {"session_idle_minutes = \"30\"\n", -1},
  };
  for (const auto& c : cases) {
    if (c.minutes < 0) {
      EXPECT_THROW(load(c.text), SettingsError) << c.text;
    } else {
      EXPECT_EQ(load(c.text).session_idle_minutes, c.minutes) << c.text;
    }
  }
}

}  // namespace
