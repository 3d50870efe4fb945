#include "absent_ports.h"

namespace testsupport {

// Only COM and a number name a port here.
std::string absent_port(int n) { return "COM" + std::to_string(200 + n); }

std::string absent_port_pattern() { return "COM2??"; }

}  // namespace testsupport
