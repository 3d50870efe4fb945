/*
 * Makes port names from paths directly under the root: 7 gives /nonexistent-port-7.
 */
#include "absent_ports.h"

namespace testsupport {

std::string absent_port(int n) { return "/nonexistent-port-" + std::to_string(n); }

std::string absent_port_pattern() { return "/nonexistent-port-*"; }

}  // namespace testsupport
