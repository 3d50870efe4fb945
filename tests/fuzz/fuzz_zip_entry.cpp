// Names of entries in an update archive never lead outside the folder.
#include <cstdint>
#include <filesystem>
#include <string>

#include "update/update_unpack.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  std::string target = update::entry_target(name);
  if (target.empty()) return 0;
  if (target.front() == '/' || target.find('\\') != std::string::npos || target.find(':') != std::string::npos)
    __builtin_trap();
  for (const auto& part : std::filesystem::path(target))
    if (part == ".." || part == ".") __builtin_trap();
  return 0;
}
