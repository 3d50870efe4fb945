// Common helpers of the program.
#pragma once

#include <string>

// The IPv4 address of the interface that carries traffic towards probe_host
// (a UDP socket is connected, nothing is sent). 127.0.0.1 when probe_host is
// empty or no route exists.
std::string get_host_ip(const std::string& probe_host);
