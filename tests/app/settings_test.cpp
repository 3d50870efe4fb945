/*
 * Writes one settings.toml after another and loads each: without the key the idle time is 720
 * minutes, while zero, a negative number or a number in quotes is refused with SettingsError.
 */
#include <gtest/gtest.h>

#include <fstream>

#include "app/settings.h"
#include "program_folder.h"

TEST(Settings, SessionIdleTime) {
  struct Case {
    const char* text;
    int minutes;  // -1: the file is refused
  } cases[] = {
      {"", 720},
      {"session_idle_minutes = 30\n", 30},
      {"session_idle_minutes = 0\n", -1},
      {"session_idle_minutes = -5\n", -1},
      {"session_idle_minutes = \"30\"\n", -1},
  };
  auto dir = testsupport::make_temp_folder("settings");
  for (const auto& c : cases) {
    // The temporary stream empties the previous case's file and closes at the end of this
    // statement, so the text is complete before it is loaded.
    std::ofstream(dir / "settings.toml") << c.text;
    if (c.minutes < 0) {
      EXPECT_THROW(load_settings(dir / "settings.toml"), SettingsError) << c.text;
    } else {
      EXPECT_EQ(load_settings(dir / "settings.toml").session_idle_minutes, c.minutes) << c.text;
    }
  }
  std::filesystem::remove_all(dir);
}
