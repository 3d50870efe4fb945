// The version document: any answer of the version service is applied or
// refused without a crash.
#include <cstdint>
#include <string>

#include "base/language.h"
#include "update/version_check.h"

namespace {
struct Tab : update::VersionTab {
  void set_new_version(double) override {}
  void set_update_url(const std::string& url) override {
    if (url.find('\\') != std::string::npos) __builtin_trap();
  }
  void set_label(const std::string&) override {}
  void enable_update(bool) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string doc(reinterpret_cast<const char*>(data), size);
  Tab tab;
  const LangTable& lang = *language::languages[1];
  try {
    update::check_at_start(tab, lang, [&] { return doc; });
  } catch (const std::exception&) {
  }
  try {
    update::check_at_button(tab, lang, [&] { return doc; });
  } catch (const std::exception&) {
  }
  return 0;
}
