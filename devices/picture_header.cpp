// The size a picture claims, from its header. Only the fields that give the
// size are read; whether the rest decodes is the decoder's to say.
#include <algorithm>
#include <cstdint>
#include <cstdlib>

#include "devices/picture.h"

namespace devices {

namespace {

// Bounds-checked little- and big-endian reads of the picture's bytes.
struct Reader {
  std::string_view b;
  const char* format;
  bool big_endian = false;

  uint32_t byte(size_t at) const {
    if (at >= b.size()) throw PictureError(std::string(format) + ": header is cut short");
    return static_cast<uint8_t>(b[at]);
  }
  uint32_t u16(size_t at) const { return big_endian ? byte(at) << 8 | byte(at + 1) : byte(at) | byte(at + 1) << 8; }
  uint32_t u24(size_t at) const { return byte(at) | byte(at + 1) << 8 | byte(at + 2) << 16; }
  uint32_t u32(size_t at) const { return big_endian ? u16(at) << 16 | u16(at + 2) : u16(at) | u16(at + 2) << 16; }
  [[noreturn]] void refuse(const std::string& why) const { throw PictureError(std::string(format) + ": " + why); }
};

PictureSize png_size(Reader r) {
  r.big_endian = true;
  if (r.b.substr(12, 4) != "IHDR") r.refuse("no IHDR chunk first");
  return {r.u32(16), r.u32(20)};
}

// The first start-of-frame marker's size; markers before it are skipped by
// their length.
PictureSize jpeg_size(Reader r) {
  r.big_endian = true;
  size_t at = 2;  // after the start of image
  for (;;) {
    if (r.byte(at) != 0xff) {  // stray bytes before a marker, which libjpeg skips too
      ++at;
      continue;
    }
    uint32_t marker = r.byte(at + 1);
    // A fill byte, or a marker without a length, or one with.
    at += marker == 0xff ? 1 : 2;
    if (marker == 0xff || (marker >= 0xd0 && marker <= 0xd7) || marker == 0x01) continue;
    bool frame = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (frame) return {r.u16(at + 5), r.u16(at + 3)};  // length, precision, height, width
    if (marker == 0xda || marker == 0xd9) r.refuse("no frame header");
    uint32_t length = r.u16(at);
    if (length < 2) r.refuse("marker length too small");
    at += length;
  }
}

// How many scans (start-of-scan markers) the JPEG holds, counted up to
// `most` + 1: segments are skipped by their length, and a scan's coded data
// up to the next marker (a 0xff not followed by a stuffed zero or a restart).
int jpeg_scans(std::string_view b, int most) {
  int scans = 0;
  size_t at = 2;
  while (scans <= most) {
    at = b.find('\xff', at);
    if (at == std::string_view::npos || at + 1 >= b.size()) break;
    auto marker = static_cast<uint8_t>(b[at + 1]);
    at += 2;
    if (marker == 0xff) {
      --at;
      continue;
    }
    if (marker == 0x00 || marker == 0x01 || (marker >= 0xd0 && marker <= 0xd7)) continue;
    if (marker == 0xd9 || at + 1 >= b.size()) break;
    at += static_cast<uint8_t>(b[at]) << 8 | static_cast<uint8_t>(b[at + 1]);
    if (marker == 0xda) ++scans;
  }
  return scans;
}

PictureSize bmp_size(const Reader& r) {
  uint32_t info_size = r.u32(14);
  if (info_size == 12)  // OS/2 1.x: unsigned 16-bit sizes
    return {r.u16(18), r.u16(20)};
  if (info_size < 16) r.refuse("unknown header size");
  // Signed: a negative height stores the rows top-down.
  auto magnitude = [](uint32_t v) { return std::abs(static_cast<long long>(static_cast<int32_t>(v))); };
  return {magnitude(r.u32(18)), magnitude(r.u32(22))};
}

// The logical screen and the first frame: a frame may claim more than the
// screen, so the larger of each is taken.
PictureSize gif_size(const Reader& r) {
  PictureSize s{r.u16(6), r.u16(8)};
  uint32_t flags = r.byte(10);
  size_t at = 13;
  if (flags & 0x80) at += 3u << ((flags & 7) + 1);  // global colour table
  for (;;) {
    uint32_t block = r.byte(at);
    if (block == ',') {
      s.width = std::max<long long>(s.width, r.u16(at + 5));
      s.height = std::max<long long>(s.height, r.u16(at + 7));
      return s;
    }
    if (block != '!') r.refuse("no frame");
    at += 2;  // introducer and label, then data sub-blocks up to an empty one
    for (uint32_t n; (n = r.byte(at)) != 0;) at += n + 1;
    ++at;
  }
}

PictureSize webp_size(const Reader& r) {
  std::string_view chunk = r.b.substr(12, 4);
  constexpr size_t DATA = 20;
  if (chunk == "VP8 ") {
    if (r.byte(DATA + 3) != 0x9d || r.byte(DATA + 4) != 0x01 || r.byte(DATA + 5) != 0x2a) r.refuse("no start code");
    return {r.u16(DATA + 6) & 0x3fff, r.u16(DATA + 8) & 0x3fff};
  }
  if (chunk == "VP8L") {
    if (r.byte(DATA) != 0x2f) r.refuse("no lossless signature");
    uint32_t bits = r.u32(DATA + 1);
    return {(bits & 0x3fff) + 1, (bits >> 14 & 0x3fff) + 1};
  }
  if (chunk == "VP8X") return {r.u24(DATA + 4) + 1LL, r.u24(DATA + 7) + 1LL};
  r.refuse("unknown first chunk");
}

// ImageWidth and ImageLength of the first directory, the one decoded.
PictureSize tiff_size(Reader r) {
  constexpr uint32_t IMAGE_WIDTH = 256, IMAGE_LENGTH = 257, SHORT = 3, LONG = 4;
  r.big_endian = r.b[0] == 'M';
  size_t dir = r.u32(4);
  uint32_t entries = r.u16(dir);
  PictureSize s{-1, -1};
  for (uint32_t i = 0; i < entries; ++i) {
    size_t e = dir + 2 + size_t{12} * i;
    uint32_t tag = r.u16(e), type = r.u16(e + 2);
    if (tag != IMAGE_WIDTH && tag != IMAGE_LENGTH) continue;
    long long value;
    if (type == SHORT)
      value = r.u16(e + 8);
    else if (type == LONG)
      value = r.u32(e + 8);
    else
      r.refuse("size of an unknown type");
    // Readers differ on which of two equal tags counts: the larger does here.
    long long& kept = tag == IMAGE_WIDTH ? s.width : s.height;
    kept = std::max(kept, value);
  }
  if (s.width < 0 || s.height < 0) r.refuse("no size in the first directory");
  return s;
}

const char* format_name(PictureFormat format) {
  switch (format) {
    case PictureFormat::png:
      return "PNG";
    case PictureFormat::jpeg:
      return "JPEG";
    case PictureFormat::bmp:
      return "BMP";
    case PictureFormat::gif:
      return "GIF";
    case PictureFormat::webp:
      return "WebP";
    case PictureFormat::tiff:
      return "TIFF";
    case PictureFormat::unknown:
      break;
  }
  throw PictureError("not a picture format we know");
}

}  // namespace

PictureSize read_picture_size(std::string_view bytes) {
  PictureFormat format = sniff_format(bytes);
  Reader r{bytes, format_name(format)};
  switch (format) {
    case PictureFormat::png:
      return png_size(r);
    case PictureFormat::jpeg:
      return jpeg_size(r);
    case PictureFormat::bmp:
      return bmp_size(r);
    case PictureFormat::gif:
      return gif_size(r);
    case PictureFormat::webp:
      return webp_size(r);
    default:
      return tiff_size(r);
  }
}

void check_picture_size(std::string_view bytes) {
  PictureSize s = read_picture_size(bytes);
  const char* name = format_name(sniff_format(bytes));
  if (s.width <= 0 || s.height <= 0) throw PictureError(std::string(name) + ": picture has no pixels");
  if (!allowed_picture_size(s.width, s.height)) throw PictureError(std::string(name) + ": picture is too large");
  long long per_byte = sniff_format(bytes) == PictureFormat::webp   ? MAX_WEBP_PIXELS_PER_BYTE
                       : sniff_format(bytes) == PictureFormat::tiff ? MAX_TIFF_PIXELS_PER_BYTE
                                                                    : 0;
  if (per_byte && s.width * s.height / per_byte > static_cast<long long>(bytes.size()))
    throw PictureError(std::string(name) + ": picture is too large for its file");
  // The decoder stops there too, but only after that many passes over the
  // picture: counted here, such a file takes no print's turn.
  if (sniff_format(bytes) == PictureFormat::jpeg && jpeg_scans(bytes, MAX_JPEG_SCANS) > MAX_JPEG_SCANS)
    throw PictureError(std::string(name) + ": more than " + std::to_string(MAX_JPEG_SCANS) + " scans");
}

}  // namespace devices
