/*
 * Encodes a canvas as an 8-bit RGBA PNG held in a string. encode_png owns the output and the Sink
 * pointing to it, and write_png drives libpng, which hands finished bytes to write_bytes. Failures
 * come back as a false result, and only encode_png turns them into exceptions.
 */
#include "web/png_writer.h"

#include <png.h>
#include <zlib.h>

#include <new>
#include <stdexcept>

namespace web {

namespace {

struct Sink {
  std::string* out;
  bool failed = false;
};

// An exception must not unwind through libpng's C frames, so a failed append is noted in the sink
// and raised as a libpng error.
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

void flush_nothing(png_structp) {}

// Kept apart from C++ objects with destructors: libpng reports errors by
// longjmp back to here.
bool write_png(const Canvas& canvas, const PngOptions& options, Sink& sink) {
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (!png) return false;
  png_infop info = png_create_info_struct(png);
  // Every later libpng error lands here a second time. png and info are set before setjmp and not
  // changed until the final destroy, so their values still hold after the jump.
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
  for (int y = 0; y < canvas.height; ++y) png_write_row(png, const_cast<png_bytep>(canvas.row(y)));
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return true;
}

}  // namespace

PngOptions preview_png_options() { return {Z_DEFAULT_COMPRESSION, Z_DEFAULT_STRATEGY, PNG_FILTER_UP}; }

std::string encode_png(const Canvas& canvas, const PngOptions& options) {
  if (canvas.width <= 0 || canvas.height <= 0) throw std::invalid_argument("empty canvas");
  std::string out;
  Sink sink{&out};
  if (!write_png(canvas, options, sink)) {
    // The flag tells memory exhausted while appending from libpng's own errors.
    if (sink.failed) throw std::bad_alloc();
    throw std::runtime_error("PNG encoding failed");
  }
  return out;
}

}  // namespace web
