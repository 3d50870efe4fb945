// Pictures posted by the pages: the data-URL decoder, the header reader and
// the picture decoder.
#include <cstdint>
#include <string>

#include "base/data_url.h"
#include "devices/picture.h"

namespace {

// Headers are read whatever size they claim; only pictures up to this size
// are decoded. A picture of the largest allowed size is legitimate, but
// decoding it under the sanitizers passes the fuzzer's memory limit and
// proves nothing about parsing.
constexpr long long FUZZ_MAX_DECODED_PIXELS = 1 << 22;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  decode_data_url("data:image/png;base64," + text);
  devices::sniff_format(text);
  try {
    auto claimed = devices::read_picture_size(text);
    if (claimed.height > 0 && claimed.width > FUZZ_MAX_DECODED_PIXELS / claimed.height) return 0;
    devices::decode_picture(text, devices::PixelLayout::dib);
  } catch (const std::exception&) {
  }
  return 0;
}
