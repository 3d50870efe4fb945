#include "shop/language_choice.h"

#include <spdlog/spdlog.h>

#include "base/language.h"
#include "store/database.h"

namespace language {

void load(const std::filesystem::path& database) {
  start_with(store::read_lang(database));
}

void switch_to(int i, const std::function<void()>& relabel, const std::filesystem::path& database) {
  make_current(i);
  if (relabel) relabel();
  try {
    store::write_lang(database, i);
  } catch (const std::exception& e) {
    spdlog::warn("could not store the interface language: {}", e.what());
  }
}

}  // namespace language
