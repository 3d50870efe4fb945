// Which ports a plotter form may name: those the system lists as serial
// ports, and those the installation allows by pattern (PLOTTER_PORTS). A
// name from a form is otherwise any file, a terminal included.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace devices {

// Glob matching: `*` any run and `?` any one character, neither crossing a
// path separator; everything else matches itself.
bool glob_match(std::string_view pattern, std::string_view name);

bool port_allowed(const std::string& port, const std::vector<std::string>& listed,
                  const std::vector<std::string>& patterns);

}  // namespace devices
