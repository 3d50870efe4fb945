/*
 * Encodes a canvas as a PNG held in a string. encode_png owns the output string and both row
 * buffers, and write_png drives libpng through them, expanding one row of bits at a time to RGBA.
 * libpng hands its bytes to write_bytes, which appends them to the string through the Sink. A
 * failure comes back as false from write_png, and encode_png turns it into an exception.
 */
#include "web/preview/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <bit>
#include <cstring>
#include <new>
#include <stdexcept>
#include <vector>

namespace web {

namespace {

// `failed` carries an append that threw past libpng's longjmp, so that encode_png can tell lack of
// memory from other errors.
struct Sink {
  std::string* out;
  bool failed = false;
};

void write_bytes(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<Sink*>(png_get_io_ptr(png));
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    sink->failed = true;
  }
  // libpng leaves by longjmp: never from inside the catch block.
  if (sink->failed) png_error(png, "out of memory");
}

// The output is a string in memory, so there is nothing to flush.
void flush_nothing(png_structp) {}

// Kept apart from C++ objects with destructors: libpng reports errors by
// longjmp back to here.
bool write_png(const Canvas& canvas, const PngOptions& options, Sink& sink, png_bytep row, png_const_bytep white,
               size_t row_bytes) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // The jump target must be set before the calls below, since each may report an error by jumping
  // here. A null `info` skips setjmp and takes the same clean-up.
  if (!info || setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    return false;
  }
  png_set_write_fn(png, &sink, write_bytes, flush_nothing);
  png_set_IHDR(png, info, canvas.width, canvas.height, 8, PNG_COLOR_TYPE_RGBA, PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_set_compression_level(png, options.level);
  png_set_compression_strategy(png, options.strategy);
  png_write_info(png, info);
  for (int y = 0; y < canvas.height; ++y) {
    // Only the words with black pixels need work: the row starts white.
    std::memcpy(row, white, row_bytes);
    const uint64_t* words = canvas.row(y);
    for (size_t w = 0; w < canvas.words_per_row; ++w) {
      // Each pass takes the lowest set bit and `word & (word - 1)` clears it, so a row costs one
      // step per black pixel. With w = 1 and bits 2 and 4 set, x is 66, then 68.
      for (uint64_t word = words[w]; word != 0; word &= word - 1) {
        size_t x = w * 64 + static_cast<size_t>(std::countr_zero(word));
        std::memset(row + x * 4, 0, 3);  // black, alpha stays opaque
      }
    }
    png_write_row(png, row);
  }
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PngOptions preview_png_options() {
  return {Z_DEFAULT_COMPRESSION, Z_RLE, PNG_FILTER_NONE};
}

std::string encode_png(const Canvas& canvas, const PngOptions& options) {
  if (canvas.width <= 0 || canvas.height <= 0) throw std::invalid_argument("empty canvas");
  std::string out;
  Sink sink{&out};
  const size_t row_bytes = static_cast<size_t>(canvas.width) * 4;
  // Allocated here and not in write_png, so that a longjmp there skips no destructor.
  std::vector<png_byte> row(row_bytes), white(row_bytes, 255);
  if (!write_png(canvas, options, sink, row.data(), white.data(), row_bytes)) {
    if (sink.failed) throw std::bad_alloc();
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

}  // namespace web
