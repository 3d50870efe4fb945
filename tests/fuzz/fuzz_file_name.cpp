// Names from URLs never lead outside their folder.
#include <cstdint>
#include <string>

#include "web/http/files.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string name(reinterpret_cast<const char*>(data), size);
  for (bool sub : {false, true}) {
    auto p = web::inside_folder("/srv/folder", name, sub);
    // Refusing a name is a valid outcome; only accepted paths are checked.
    if (!p) continue;
    auto normal = p->lexically_normal().string();
    // Dot-dot parts are resolved first, and the closing slash keeps a sibling such as /srv/folder2
    // from passing.
    if (normal.rfind("/srv/folder/", 0) != 0) __builtin_trap();
  }
  return 0;
}
