// "Start with the computer": the user's Run key on Windows, an XDG autostart
// entry elsewhere (its folder moved into the test's own by XDG_CONFIG_HOME).
#include "base/autostart.h"

#include <gtest/gtest.h>

#include "temp_folder.h"
#include "tests/support/environment.h"

TEST(Autostart, TurnedOnAndOffAgain) {
  testsupport::TempFolder folder("autostart");
  testsupport::set_env("XDG_CONFIG_HOME", (folder / "config").string());
  set_autostart(false, folder / "corvanta");  // whatever an earlier run left
  EXPECT_FALSE(autostart_enabled());
  set_autostart(true, folder / "corvanta");
  EXPECT_TRUE(autostart_enabled());
  set_autostart(true, folder / "corvanta");  // again: still one entry
  EXPECT_TRUE(autostart_enabled());
  set_autostart(false, folder / "corvanta");
  EXPECT_FALSE(autostart_enabled());
  set_autostart(false, folder / "corvanta");  // nothing to remove
  testsupport::unset_env("XDG_CONFIG_HOME");
}
