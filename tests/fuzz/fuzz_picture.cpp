// Pictures posted by the pages: the data-URL decoder and the picture decoder.
#include <cstdint>
#include <string>

#include "devices/picture.h"
#include "web/formats/data_url.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  web::decode_data_url("data:image/png;base64," + text);
  devices::sniff_format(text);
  try {
    devices::decode_picture(text, devices::PixelLayout::dib);
  } catch (const std::exception&) {
  }
  return 0;
}
