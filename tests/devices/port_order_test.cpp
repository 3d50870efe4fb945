/*
 * Sorts lists of port names in place and compares them with the expected order. A trailing number
 * counts by its value, so COM2 comes before COM10, and a bare COM comes before COM2.
 */
#include <gtest/gtest.h>

#include "devices/serial_port.h"

TEST(SortPortNames, TrailingNumbersCountByValue) {
  struct Case {
    std::vector<std::string> given, sorted;
  } cases[] = {
      {{"COM10", "COM2", "COM1", "COM11", "COM3"}, {"COM1", "COM2", "COM3", "COM10", "COM11"}},
      {{"/dev/ttyUSB10", "/dev/ttyS0", "/dev/ttyUSB2", "/dev/ttyACM0"},
       {"/dev/ttyACM0", "/dev/ttyS0", "/dev/ttyUSB2", "/dev/ttyUSB10"}},
      // leading zeros do not make a number larger
      {{"COM010", "COM9", "COM009"}, {"COM9", "COM009", "COM010"}},
      {{"COM", "COM2", "CNCA0"}, {"CNCA0", "COM", "COM2"}},
      {{}, {}},
  };
  // Taken by plain reference because the sort changes the given list.
  for (auto& c : cases) {
    devices::sort_port_names(c.given);
    EXPECT_EQ(c.given, c.sorted);
  }
}
