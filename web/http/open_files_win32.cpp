#include <cstddef>

#include "web/http/open_files.h"

namespace web {

// Sockets are handles on Windows, bounded only by memory.
size_t raise_open_file_limit() { return size_t{1} << 20; }

}  // namespace web
