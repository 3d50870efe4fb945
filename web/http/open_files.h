// The number of files (sockets included) the process may hold open.
#pragma once

#include <cstddef>

namespace web {

// Raises the process's own limit to the most the system allows it, and
// returns the limit now in force.
size_t raise_open_file_limit();

}  // namespace web
