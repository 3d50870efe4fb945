// Which device paths an upload may name, with POSIX device paths.
#include <gtest/gtest.h>

#include "devices/plotter_ports.h"

using devices::port_allowed;

// Each refusal but the second line's hands in a pattern, so it shows what a pattern may not let
// through.
TEST(PlotterPorts, AListedPortOrAnAllowedOneAndNothingElse) {
  const std::vector<std::string> listed{"/dev/ttyS0", "/dev/ttyUSB0"};
  EXPECT_TRUE(port_allowed("/dev/ttyUSB0", listed, {}));
  EXPECT_FALSE(port_allowed("/dev/ttyUSB1", listed, {}));
  EXPECT_TRUE(port_allowed("/dev/ttyUSB1", listed, {"/dev/ttyUSB*"}));
  EXPECT_FALSE(port_allowed("/dev/pts/0", listed, {"/dev/ttyUSB*"}));
  // The dot-dot part leads back to /dev/pts/0, although the text begins like an allowed port.
  EXPECT_FALSE(port_allowed("/dev/ttyUSB/../pts/0", listed, {"/dev/ttyUSB*/*/*"}));
  EXPECT_FALSE(port_allowed("/dev/ttyUSB1\n", listed, {"/dev/ttyUSB*"}));
  // A star may stand for nothing, yet an empty path stays refused.
  EXPECT_FALSE(port_allowed("", listed, {"*"}));
}
