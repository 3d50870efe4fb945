// Reading PNG answers back in tests: pixels and the list of chunks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct DecodedPng {
  int width = 0;
  int height = 0;
  int color_type = -1;  // of the header (6: RGBA)
  int bit_depth = 0;
  std::vector<uint8_t> rgba;        // always expanded to RGBA, 8 bits
  std::vector<std::string> chunks;  // chunk names in file order

  const uint8_t* pixel(int x, int y) const { return rgba.data() + (static_cast<size_t>(y) * width + x) * 4; }
  bool is_black(int x, int y) const;  // opaque black
  bool is_white(int x, int y) const;  // opaque white
};

// Throws when the bytes are not a PNG.
DecodedPng decode_png(const std::string& bytes);

}  // namespace testsupport
