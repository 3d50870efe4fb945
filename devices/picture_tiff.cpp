// TIFF through libtiff, a strip or a tile at a time. libtiff turns every
// colour model it knows into RGBA; we take the pixels over piece by piece,
// so that only one piece is held beside the picture, and give up between
// pieces once the picture's decoding time is over.
#include <tiffio.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <vector>

#include "devices/picture_codecs.h"

namespace devices {

namespace {

// The most one piece may take while it is turned into RGBA. A picture
// written as one strip of tens of megapixels is refused rather than held
// twice over.
constexpr size_t MAX_PIECE_BYTES = 64 << 20;

struct MemoryFile {
  std::string_view bytes;
  toff_t at = 0;
};

tmsize_t read_memory(thandle_t h, void* out, tmsize_t n) {
  auto* f = static_cast<MemoryFile*>(h);
  if (n < 0 || f->at >= f->bytes.size()) return 0;
  size_t count = std::min<size_t>(static_cast<size_t>(n), f->bytes.size() - f->at);
  std::memcpy(out, f->bytes.data() + f->at, count);
  f->at += count;
  return static_cast<tmsize_t>(count);
}
tmsize_t write_nothing(thandle_t, void*, tmsize_t) {
  return 0;
}
toff_t seek_memory(thandle_t h, toff_t offset, int whence) {
  auto* f = static_cast<MemoryFile*>(h);
  toff_t base = whence == SEEK_CUR ? f->at : whence == SEEK_END ? f->bytes.size() : 0;
  f->at = base + offset;
  return f->at;
}
int close_nothing(thandle_t) {
  return 0;
}
toff_t memory_size(thandle_t h) {
  return static_cast<MemoryFile*>(h)->bytes.size();
}
// libtiff reads mapped files in place: the bytes are already in memory.
int map_memory(thandle_t h, void** base, toff_t* size) {
  auto* f = static_cast<MemoryFile*>(h);
  *base = const_cast<char*>(f->bytes.data());
  *size = f->bytes.size();
  return 1;
}
void unmap_nothing(thandle_t, void*, toff_t) {}

struct TiffCloser {
  void operator()(TIFF* t) const { TIFFClose(t); }
};

void check_deadline(DecodeClock::time_point deadline) {
  if (DecodeClock::now() > deadline) throw PictureError("TIFF: picture takes too long to decode");
}

// Copies `rows` rows of a piece in libtiff's RGBA raster (bottom row first)
// to the picture, from row y and column x on, `width` pixels each.
void copy_piece(const std::vector<uint32_t>& raster, uint32_t raster_width, uint32_t rows, uint32_t raster_rows,
                int x, int y, int width, Picture& out) {
  for (uint32_t i = 0; i < rows; ++i) {
    const uint32_t* in = raster.data() + static_cast<size_t>(raster_rows - 1 - i) * raster_width;
    uint8_t* px = out.pixels.data() + static_cast<size_t>(y + i) * out.stride + static_cast<size_t>(x) * out.channels;
    for (int c = 0; c < width; ++c) {
      uint32_t v = in[c];
      if (out.layout == PixelLayout::dib) {
        *px++ = TIFFGetB(v), *px++ = TIFFGetG(v), *px++ = TIFFGetR(v);
      } else {
        *px++ = TIFFGetR(v), *px++ = TIFFGetG(v), *px++ = TIFFGetB(v);
        if (out.channels == 4) *px++ = TIFFGetA(v);
      }
    }
  }
}

}  // namespace

Picture decode_tiff(const PictureSource& source, PixelLayout layout) {
  // Messages go to standard error by default; a bad picture is reported by
  // our caller instead.
  static std::once_flag quiet;
  std::call_once(quiet, [] {
    TIFFSetErrorHandler(nullptr);
    TIFFSetWarningHandler(nullptr);
  });
  MemoryFile file{source.bytes};
  std::unique_ptr<TIFF, TiffCloser> tif(TIFFClientOpen("picture", "rm", &file, read_memory, write_nothing,
                                                       seek_memory, close_nothing, memory_size, map_memory,
                                                       unmap_nothing));
  if (!tif) throw PictureError("TIFF: picture does not decode");
  uint32_t width = 0, height = 0;
  TIFFGetField(tif.get(), TIFFTAG_IMAGEWIDTH, &width);
  TIFFGetField(tif.get(), TIFFTAG_IMAGELENGTH, &height);
  if (!allowed_picture_size(width, height)) throw PictureError("TIFF: picture is too large");
  char message[1024] = "";
  TIFFRGBAImage image{};
  if (!TIFFRGBAImageOK(tif.get(), message) || !TIFFRGBAImageBegin(&image, tif.get(), 0, message))
    throw PictureError(std::string("TIFF: ") + message);
  bool alpha = image.alpha != 0;
  TIFFRGBAImageEnd(&image);

  bool tiled = TIFFIsTiled(tif.get());
  uint32_t piece_width = width, piece_rows = 0;
  if (tiled) {
    TIFFGetField(tif.get(), TIFFTAG_TILEWIDTH, &piece_width);
    TIFFGetField(tif.get(), TIFFTAG_TILELENGTH, &piece_rows);
  } else {
    TIFFGetFieldDefaulted(tif.get(), TIFFTAG_ROWSPERSTRIP, &piece_rows);
    piece_rows = std::min(piece_rows, height);
  }
  if (piece_width == 0 || piece_rows == 0 || piece_width > MAX_PIECE_BYTES / 4 / piece_rows)
    throw PictureError("TIFF: pieces too large to decode");

  Picture out;
  allocate_picture(out, static_cast<int>(width), static_cast<int>(height), alpha ? 4 : 3, layout);
  std::vector<uint32_t> raster(static_cast<size_t>(piece_width) * piece_rows);
  for (uint32_t y = 0; y < height; y += piece_rows) {
    uint32_t rows = std::min(piece_rows, height - y);
    if (!tiled) {
      check_deadline(source.deadline);
      if (!TIFFReadRGBAStrip(tif.get(), y, raster.data())) throw PictureError("TIFF: picture does not decode");
      // A strip comes with only its own rows, the last one often fewer.
      copy_piece(raster, width, rows, rows, 0, static_cast<int>(y), static_cast<int>(width), out);
      continue;
    }
    for (uint32_t x = 0; x < width; x += piece_width) {
      check_deadline(source.deadline);
      if (!TIFFReadRGBATile(tif.get(), x, y, raster.data())) throw PictureError("TIFF: picture does not decode");
      // A tile always comes whole, padded at the picture's edges.
      copy_piece(raster, piece_width, rows, piece_rows, static_cast<int>(x), static_cast<int>(y),
                 static_cast<int>(std::min(piece_width, width - x)), out);
    }
  }
  return out;
}

}  // namespace devices
