/*
 * Runs a table of patterns and names through glob_match and compares each verdict. A star stands
 * for a run of characters, even an empty one, a question mark for a single one, and neither
 * crosses a slash.
 */
#include "devices/plotter_ports.h"

#include <gtest/gtest.h>

using devices::glob_match;

TEST(PlotterPorts, GlobPatternsStayInTheirFolder) {
  struct Case {
    const char* pattern;
    const char* name;
    bool match;
  } cases[] = {
      {"/dev/pts/*", "/dev/pts/3", true},
      {"/dev/pts/*", "/dev/pts/", true},
      {"/dev/pts/*", "/dev/pts/3/x", false},
      {"/dev/*", "/dev/pts/3", false},
      {"/dev/tty?", "/dev/ttyS", true},
      {"/dev/tty?", "/dev/tty/", false},
      {"/dev/ttyUSB*", "/dev/ttyUSB10", true},
      {"/dev/ttyUSB*", "/dev/ttyACM0", false},
      {"/dev/*/*", "/dev/serial/by-id", true},
      {"/dev/tty*0", "/dev/ttyUSB10", true},
      {"/dev/tty*0", "/dev/ttyUSB01", false},
      {"/dev/tty*0", "/dev/tty/0", false},
      {"*", "com1", true},
      {"*", "a\\b", false},
      {"com1", "com1", true},
      {"com1", "com10", false},
      {"", "", true},
  };
  // Names are matched whole, so com1 does not take com10. The pattern and name are streamed to
  // tell which row failed.
  for (const auto& c : cases) EXPECT_EQ(glob_match(c.pattern, c.name), c.match) << c.pattern << " ~ " << c.name;
}
