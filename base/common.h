// Common helpers of the program.
#pragma once

#include <string>

// The IPv4 address of the interface that carries traffic towards probe_host
// (a UDP socket is connected, nothing is sent); with probe_host empty, that
// of the interface of the default route, read from the routing table.
// 127.0.0.1 when no route exists.
std::string get_host_ip(const std::string& probe_host);
