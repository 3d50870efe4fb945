// Cut files from the content store: the tokenizer and both renderers accept
// any bytes and either draw or fail with an exception, never crash.
#include <cstdint>
#include <string_view>

#include "web/preview/plt_render.h"
#include "web/preview/plt_tokenizer.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  // The first two bytes pick a small print size; the rest is the file.
  int width = 1 + data[0] % 120, height = 1 + data[1] % 120;
  std::string_view file(reinterpret_cast<const char*>(data) + 2, size - 2);
  try {
    web::read_points(file);
    web::plot_plt(file, width, height);
    web::plot_card(file, width, height);
  } catch (const std::exception&) {
  }
  return 0;
}
