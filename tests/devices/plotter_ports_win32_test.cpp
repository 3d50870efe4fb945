// Which ports an upload may name, with Windows port names: COM and a
// number only, in any case.
#include <gtest/gtest.h>

#include "devices/plotter_ports.h"

using devices::port_allowed;

TEST(PlotterPorts, AListedPortOrAnAllowedOneAndNothingElse) {
  const std::vector<std::string> listed{"COM1", "COM3"};
  EXPECT_TRUE(port_allowed("COM3", listed, {}));
  EXPECT_TRUE(port_allowed("com3", listed, {}));
  EXPECT_FALSE(port_allowed("COM4", listed, {}));
  EXPECT_TRUE(port_allowed("COM12", listed, {"COM1*"}));
  EXPECT_TRUE(port_allowed("com12", listed, {"com1?"}));
  EXPECT_FALSE(port_allowed("COM2", listed, {"COM1*"}));
  // The device namespace holds disks, pipes and consoles too.
  for (const char* other :
       {"CON", "PhysicalDrive0", "\\\\.\\PhysicalDrive0", "COM1:", "COM3\n", "COMX", "COM123456", ""})
    EXPECT_FALSE(port_allowed(other, listed, {"*"})) << other;
}
