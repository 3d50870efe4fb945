// Pictures as the printer and the print jobs handle them: decoding any
// format we recognise from its bytes, and writing PNG.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

namespace devices {

// The most pixels a picture may have. The largest print, A3 at 300 dpi,
// uses 17 million; a 48-megapixel phone camera's picture (8000 x 6000) still
// passes. A larger picture is refused from its header, before anything is
// decoded: a file of a few bytes can claim billions of pixels.
inline constexpr long long MAX_PICTURE_PIXELS = 60'000'000;

// Decoding work is bounded too, not only pixels: a small file can make a
// decoder work for minutes within the pixel limit. A progressive JPEG has
// about ten scans; one with thousands of empty ones passes over every block
// for each. A WebP can describe a whole picture of one colour in a few
// bytes; photos and page designs take far more than a byte for every
// MAX_WEBP_PIXELS_PER_BYTE pixels.
inline constexpr int MAX_JPEG_SCANS = 100;
inline constexpr long long MAX_WEBP_PIXELS_PER_BYTE = 4096;
// A TIFF's strips are deflate, LZW or PackBits streams: a page design
// takes a byte for a few pixels, and white nothing at all, up to a thousand
// bytes of picture per byte of deflate.
inline constexpr long long MAX_TIFF_PIXELS_PER_BYTE = 64;

// And whatever the format, decoding one picture may take this long at most
// (checked where the decoder lets us: between rows of JPEG blocks and
// between TIFF strips or tiles). The largest ordinary picture decodes in a
// fraction of it.
using DecodeClock = std::chrono::steady_clock;
inline constexpr std::chrono::milliseconds DECODE_TIME_LIMIT{3000};

enum class PictureFormat { unknown, png, jpeg, bmp, gif, webp, tiff };

// The format from the first bytes, whatever the file name or media type says.
PictureFormat sniff_format(std::string_view bytes);

// How the decoded pixels are laid out.
enum class PixelLayout {
  // Red, green, blue and (when the picture has transparency) alpha, rows
  // without padding.
  stored,
  // A 24-bit device-independent bitmap: blue, green, red, rows padded to 4
  // bytes, top row first. Alpha is dropped as it is, never blended: a
  // transparent pixel keeps the colour stored under it.
  dib,
};

struct Picture {
  PixelLayout layout = PixelLayout::stored;
  int width = 0;
  int height = 0;
  int channels = 3;   // 3, or 4 for stored pictures with alpha
  size_t stride = 0;  // bytes per row
  std::vector<uint8_t> pixels;
};

struct PictureError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Throws PictureError for an unknown format, bytes that do not decode, a
// picture whose header claims more than MAX_PICTURE_PIXELS, or one still
// decoding at `deadline`.
Picture decode_picture(std::string_view bytes, PixelLayout layout,
                       DecodeClock::time_point deadline = DecodeClock::time_point::max());
Picture read_picture_file(const std::filesystem::path& file, PixelLayout layout);

struct PictureSize {
  long long width = 0;
  long long height = 0;
};

// The size a picture's header claims, read from the bytes alone without
// decoding anything. Throws PictureError for an unknown format or a header
// cut short.
PictureSize read_picture_size(std::string_view bytes);

// Whether a picture of this size may be decoded: not empty, and within
// MAX_PICTURE_PIXELS.
bool allowed_picture_size(long long width, long long height);

// Throws PictureError unless the header can be read and claims an allowed
// size (for its file, where the format bounds that): a cheap test that
// refuses what decode_picture would refuse for its size, before any of it is
// decoded.
void check_picture_size(std::string_view bytes);

// The same picture as a dib, converted in place (no second copy of the
// pixels is made); alpha is dropped, never blended.
Picture to_dib(Picture picture);

// Bytes per row of a 24-bit device-independent bitmap.
inline size_t dib_stride(int width) {
  return (static_cast<size_t>(width) * 3 + 3) & ~size_t{3};
}

// Resolution recorded in a PNG, pixels per metre.
inline constexpr uint32_t PPM_300_DPI = 11811;  // 300 / 0.0254, rounded

// How a PNG is packed: the zlib level and strategy, and the PNG_FILTER_*
// bits the rows may use.
struct PngOptions {
  int level;
  int strategy;
  int filters;
};
// 8-bit RGB (3 channels) or RGBA (4) rows as PNG bytes, with nothing but the
// picture in them (no resolution chunk). `row(y)` gives row y's width ×
// channels bytes, top to bottom; it is called from inside libpng and must
// not throw.
std::string encode_png(int width, int height, int channels, const std::function<const uint8_t*(int y)>& row,
                       const PngOptions& options);

// Writes a stored or dib picture as an 8-bit PNG, with the fast filter and
// compression setting (the print path writes big pictures and reads them
// once), recording `ppm` pixels per metre when given. `durable`: on the disk
// when it returns (synced), as a file to be renamed into place must be.
void write_png(const Picture& picture, const std::filesystem::path& file, std::optional<uint32_t> ppm,
               bool durable = true);

// The same PNG with its pHYs chunk replaced (or added) to record `ppm` on
// both axes; the image data is left as it is. Throws PictureError when the
// bytes are not a well-formed PNG chunk stream.
std::string set_png_resolution(std::string_view png, uint32_t ppm);

}  // namespace devices
