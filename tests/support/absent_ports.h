// Port names the system takes for serial ports though no device is behind
// them: a send to one fails at once.
#pragma once

#include <string>

namespace testsupport {

// A different name for each n from 0 to 99.
std::string absent_port(int n);
// A PLOTTER_PORTS pattern that allows every absent_port.
std::string absent_port_pattern();

}  // namespace testsupport
