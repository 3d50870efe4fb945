// PNG: read through libpng, written chunk by chunk here (the image data by
// png_image_data.h). libpng reports errors by longjmp: the functions that
// call setjmp hold no object with a destructor, and everything they fill
// lives in their caller.
#include <png.h>
#include <zlib.h>

#include <array>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

#include "base/durable_file.h"
#include "devices/picture_codecs.h"
#include "devices/png_image_data.h"

namespace devices {

namespace {

// Decodes PNG from memory or an open FILE into a Picture, encodes rows to a string, writes a
// Picture to disk and gives finished PNG bytes a new resolution. Decoding and encoding pair an
// outer function, which owns the libpng structs through a guard, with an inner one that returns
// false after an error; the outer one then throws with the message kept in PngState. File writing
// and the resolution change put chunks together without libpng.
struct PngState {
  std::string_view input;
  size_t offset = 0;
  char message[200] = "";
};

// libpng requires that this never returns. The text is copied, cut to 199 characters if longer,
// before the jump to the running function's setjmp.
void on_png_error(png_structp png, png_const_charp message) {
  auto* state = static_cast<PngState*>(png_get_error_ptr(png));
  std::snprintf(state->message, sizeof state->message, "%s", message);
  png_longjmp(png, 1);
}

void on_png_warning(png_structp, png_const_charp) {}

void read_from_memory(png_structp png, png_bytep out, png_size_t n) {
  auto* state = static_cast<PngState*>(png_get_io_ptr(png));
  // The offset never passes the size, so the subtraction cannot wrap: with 100 bytes and offset
  // 90, a request for 12 fails because 10 are left.
  if (state->input.size() - state->offset < n) png_error(png, "PNG data ends early");
  std::memcpy(out, state->input.data() + state->offset, n);
  state->offset += n;
}

bool decode_png_into(png_structp png, png_infop info, PixelLayout layout, Picture& out) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_read_info(png, info);
  png_uint_32 width = png_get_image_width(png, info);
  png_uint_32 height = png_get_image_height(png, info);
  if (!allowed_picture_size(width, height)) png_error(png, "picture is too large");
  int color = png_get_color_type(png, info);
  // Palette, grey and RGB pictures carry transparency in a tRNS chunk, which the colour type does
  // not show.
  bool alpha = (color & PNG_COLOR_MASK_ALPHA) || png_get_valid(png, info, PNG_INFO_tRNS);

  png_set_expand(png);  // palette and small grey depths to 8 bits, tRNS to alpha
  png_set_strip_16(png);
  png_set_gray_to_rgb(png);
  if (layout == PixelLayout::dib) {
    png_set_strip_alpha(png);
    png_set_bgr(png);
  } else if (!alpha) {
    png_set_strip_alpha(png);
  }
  int passes = png_set_interlace_handling(png);
  // Brings info up to date with the transformations above; channels and row size read before this
  // would describe the stored format, not the rows delivered.
  png_read_update_info(png, info);
  int channels = png_get_channels(png, info);
  // Our own exceptions must not cross libpng: report them as a failure.
  try {
    allocate_picture(out, static_cast<int>(width), static_cast<int>(height), channels, layout);
  } catch (const std::exception& e) {
    png_error(png, e.what());
  }
  // libpng writes a full row without knowing the buffer's size: 100 pixels of 4 channels must come
  // to exactly 400 bytes.
  if (png_get_rowbytes(png, info) != static_cast<size_t>(out.width) * out.channels)
    png_error(png, "unexpected row size");
  // An Adam7 picture takes 7 passes over the same rows, each adding pixels to what earlier ones
  // left; others take 1.
  for (int pass = 0; pass < passes; ++pass)
    for (int y = 0; y < out.height; ++y) png_read_row(png, out.pixels.data() + y * out.stride, nullptr);
  png_read_end(png, nullptr);
  return true;
}

// Both pointers start null, which the destroy call accepts, so a throw halfway through setup frees
// just what exists.
struct PngReadGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngReadGuard() { png_destroy_read_struct(&png, &info, nullptr); }
};

struct PngWriteGuard {
  png_structp png = nullptr;
  png_infop info = nullptr;
  ~PngWriteGuard() { png_destroy_write_struct(&png, &info); }
};

// 8-bit RGB (3 channels) or RGBA (4), `row(y)` giving each row.
bool write_png_rows(png_structp png, png_infop info, int width, int height, int channels,
                    const std::function<const uint8_t*(int)>& row, const PngOptions& options) {
  if (setjmp(png_jmpbuf(png))) return false;
  png_set_IHDR(png, info, width, height, 8, channels == 4 ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
               PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_set_filter(png, PNG_FILTER_TYPE_BASE, options.filters);
  png_set_compression_level(png, options.level);
  png_set_compression_strategy(png, options.strategy);
  png_write_info(png, info);
  for (int y = 0; y < height; ++y) png_write_row(png, row(y));
  png_write_end(png, nullptr);
  return true;
}

struct MemorySink {
  std::string* out;
  bool failed = false;
};

void write_to_memory(png_structp png, png_bytep data, png_size_t length) {
  auto* sink = static_cast<MemorySink*>(png_get_io_ptr(png));
  try {
    sink->out->append(reinterpret_cast<const char*>(data), length);
  } catch (...) {
    sink->failed = true;
  }
  // libpng leaves by longjmp: never from inside the catch block.
  if (sink->failed) png_error(png, "out of memory");
}

// Given a null flush function, libpng would fall back to flushing its io pointer as a FILE, and
// here that is a MemorySink.
void flush_nothing(png_structp) {}

uint32_t read_be32(const char* p) {
  auto u = [&](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(p[i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

void append_be32(std::string& out, uint32_t v) {
  for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<char>((v >> shift) & 0xff));
}

void append_chunk(std::string& out, const char type[4], std::string_view data) {
  append_be32(out, static_cast<uint32_t>(data.size()));
  // The CRC covers type and data but not the length, so it starts here; an empty chunk is 12 bytes
  // in all.
  size_t start = out.size();
  out.append(type, 4);
  out.append(data);
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(out.data() + start), static_cast<uInt>(out.size() - start));
  append_be32(out, static_cast<uint32_t>(crc));
}

// A pHYs chunk's data: `ppm` pixels per metre on both axes.
std::string resolution_data(uint32_t ppm) {
  std::string phys;
  append_be32(phys, ppm);
  append_be32(phys, ppm);
  phys.push_back(1);  // unit: metre
  return phys;
}

}  // namespace

Picture decode_png(const PictureSource& source, PixelLayout layout) {
  // Declared before the guard so that it outlives the libpng structs, which keep a pointer to it.
  PngState state{source.bytes};
  PngReadGuard g;
  g.png = png_create_read_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
  if (!g.png) throw std::bad_alloc();
  g.info = png_create_info_struct(g.png);
  if (!g.info) throw std::bad_alloc();
  if (source.file)
    png_init_io(g.png, source.file);
  else
    png_set_read_fn(g.png, &state, read_from_memory);
  Picture out;
  if (!decode_png_into(g.png, g.info, layout, out)) throw PictureError(std::string("PNG: ") + state.message);
  return out;
}

std::string encode_png(int width, int height, int channels, const std::function<const uint8_t*(int)>& row,
                       const PngOptions& options) {
  if (width <= 0 || height <= 0) throw PictureError("PNG: no pixels");
  std::string out;
  MemorySink sink{&out};
  PngState state;
  PngWriteGuard g;
  g.png = png_create_write_struct(PNG_LIBPNG_VER_STRING, &state, on_png_error, on_png_warning);
  if (!g.png) throw std::bad_alloc();
  g.info = png_create_info_struct(g.png);
  if (!g.info) throw std::bad_alloc();
  png_set_write_fn(g.png, &sink, write_to_memory, flush_nothing);
  if (!write_png_rows(g.png, g.info, width, height, channels, row, options)) {
    if (sink.failed) throw std::bad_alloc();
    throw PictureError(std::string("PNG: ") + state.message);
  }
  return out;
}

void write_png(const Picture& picture, const std::filesystem::path& file, std::optional<uint32_t> ppm,
               bool durable) {
  std::unique_ptr<FILE, int (*)(FILE*)> out(std::fopen(file.string().c_str(), "wb"), std::fclose);
  if (!out) throw PictureError("cannot write " + file.string());
  std::string head("\x89PNG\r\n\x1a\n", 8), ihdr;
  append_be32(ihdr, static_cast<uint32_t>(picture.width));
  append_be32(ihdr, static_cast<uint32_t>(picture.height));
  // 8 bits, RGB or RGBA, deflate, adaptive filtering, no interlace.
  ihdr += std::string_view(picture.channels == 4 ? "\x08\x06\x00\x00\x00" : "\x08\x02\x00\x00\x00", 5);
  append_chunk(head, "IHDR", ihdr);
  if (ppm) append_chunk(head, "pHYs", resolution_data(*ppm));
  auto put = [&](std::string_view bytes) {
    if (std::fwrite(bytes.data(), 1, bytes.size(), out.get()) != bytes.size())
      throw PictureError("cannot write " + file.string());
  };
  put(head);
  // May deflate on several threads, but calls put on this one, in file order, so put needs no
  // lock.
  write_png_image_data(picture, put);
  std::string end;
  append_chunk(end, "IEND", {});
  put(end);
  if (durable) sync_stream(out.get());
  // fclose writes out what is still buffered, so its failure means an incomplete file. release()
  // comes first to keep the unique_ptr from closing again.
  if (std::fclose(out.release()) != 0) throw PictureError("cannot write " + file.string());
}

std::string set_png_resolution(std::string_view png, uint32_t ppm) {
  constexpr std::string_view SIGNATURE("\x89PNG\r\n\x1a\n", 8);
  if (png.substr(0, 8) != SIGNATURE) throw PictureError("not a PNG");
  std::string out(SIGNATURE);
  // 21 bytes is one pHYs chunk: 9 of data and 12 of length, type and CRC.
  out.reserve(png.size() + 21);
  size_t at = 8;
  bool first = true;
  for (;;) {
    if (png.size() - at < 12) throw PictureError("PNG chunks end early");
    uint32_t length = read_be32(png.data() + at);
    // Checked by subtraction, after the test for 12, so nothing wraps: with 40 bytes left a chunk
    // may hold at most 28 of data.
    if (length > png.size() - at - 12) throw PictureError("PNG chunk runs past the end");
    std::string_view type = png.substr(at + 4, 4);
    std::string_view whole = png.substr(at, 12 + length);
    at += 12 + length;
    if (first && type != "IHDR") throw PictureError("PNG does not start with IHDR");
    // Drops each old pHYs, since a PNG may have just one; other chunks are copied byte for byte,
    // CRC included.
    if (type != "pHYs") out.append(whole);
    // Right after IHDR the new chunk is sure to precede the image data.
    if (first) {
      append_chunk(out, "pHYs", resolution_data(ppm));
      first = false;
    }
    // Anything behind IEND is left out; without an IEND the loop ends in one of the throws above.
    if (type == "IEND") break;
  }
  return out;
}

}  // namespace devices
