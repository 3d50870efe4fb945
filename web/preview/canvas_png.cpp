/*
 * Expands a one-bit canvas to RGBA a row at a time, in a callback handed to the devices' PNG
 * writer. One row buffer serves the whole picture, so a returned pointer holds its row only until
 * the next call.
 */
#include "web/preview/canvas_png.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <stdexcept>
#include <vector>

namespace web {

PngOptions preview_png_options() {
  return {Z_DEFAULT_COMPRESSION, Z_RLE, PNG_FILTER_NONE};
}

std::string encode_png(const Canvas& canvas, const PngOptions& options) {
  if (canvas.width <= 0 || canvas.height <= 0) throw std::invalid_argument("empty canvas");
  const size_t row_bytes = static_cast<size_t>(canvas.width) * 4;
  std::vector<uint8_t> row(row_bytes), white(row_bytes, 255);
  return devices::encode_png(
      canvas.width, canvas.height, 4,
      [&](int y) {
        // Only the words with black pixels need work: the row starts white.
        std::memcpy(row.data(), white.data(), row_bytes);
        const uint64_t* words = canvas.row(y);
        for (size_t w = 0; w < canvas.words_per_row; ++w) {
          // Each turn clears the lowest set bit, so the loop runs once per black pixel: a word of
          // binary 1010 at w = 1 gives x = 65, then 67.
          for (uint64_t word = words[w]; word != 0; word &= word - 1) {
            size_t x = w * 64 + static_cast<size_t>(std::countr_zero(word));
            std::memset(row.data() + x * 4, 0, 3);  // black, alpha stays opaque
          }
        }
        return static_cast<const uint8_t*>(row.data());
      },
      options);
}

}  // namespace web
