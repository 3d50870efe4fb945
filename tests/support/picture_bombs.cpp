#include "picture_bombs.h"

#include <zlib.h>

#include <cstdint>
#include <stdexcept>

namespace testsupport {

namespace {

void le16(std::string& s, uint32_t v) {
  s.push_back(char(v & 0xff));
  s.push_back(char(v >> 8 & 0xff));
}
void le24(std::string& s, uint32_t v) {
  le16(s, v & 0xffff);
  s.push_back(char(v >> 16 & 0xff));
}
void le32(std::string& s, uint32_t v) {
  le16(s, v & 0xffff);
  le16(s, v >> 16);
}
void be16(std::string& s, uint32_t v) {
  s.push_back(char(v >> 8 & 0xff));
  s.push_back(char(v & 0xff));
}
void be32(std::string& s, uint32_t v) {
  be16(s, v >> 16);
  be16(s, v & 0xffff);
}

void png_chunk(std::string& s, const char* type, const std::string& data) {
  be32(s, static_cast<uint32_t>(data.size()));
  std::string body = std::string(type, 4) + data;
  s += body;
  be32(s, static_cast<uint32_t>(crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size()))));
}

std::string png_header(uint32_t width, uint32_t height) {
  std::string ihdr;
  be32(ihdr, width);
  be32(ihdr, height);
  ihdr += std::string("\x08\x02\x00\x00\x00", 5);  // 8-bit RGB, not interlaced
  std::string s("\x89PNG\r\n\x1a\n", 8);
  png_chunk(s, "IHDR", ihdr);
  return s;
}

// The header and the start of the image data: libpng reads the header up
// to the first IDAT chunk.
std::string png_start(uint32_t width, uint32_t height) {
  std::string s = png_header(width, height);
  png_chunk(s, "IDAT", std::string("\x78\x01", 2));
  return s;
}

// A GIF with a two-colour palette whose one frame holds a single pixel of
// LZW data: the decoder makes the whole frame and leaves the rest blank.
std::string gif(uint16_t screen_w, uint16_t screen_h, uint16_t frame_w, uint16_t frame_h) {
  std::string s = "GIF89a";
  le16(s, screen_w);
  le16(s, screen_h);
  s += std::string("\x80\x00\x00", 3);               // global palette of 2 colours
  s += std::string("\x00\x00\x00\xff\xff\xff", 6);  // black, white
  s += ',';
  le16(s, 0);
  le16(s, 0);
  le16(s, frame_w);
  le16(s, frame_h);
  s += '\0';
  // Code size 2: clear (4), pixel 0, end (5) in 3-bit codes, LSB first.
  s += std::string("\x02\x02\x44\x01\x00;", 6);
  return s;
}

std::string riff_webp(const char* fourcc, const std::string& data) {
  std::string chunk(fourcc, 4);
  le32(chunk, static_cast<uint32_t>(data.size()));
  chunk += data;
  if (data.size() % 2) chunk += '\0';
  std::string s = "RIFF";
  le32(s, static_cast<uint32_t>(4 + chunk.size()));
  return s + "WEBP" + chunk;
}

struct BitWriter {
  std::string out;
  int used = 8;
  void put(uint32_t value, int bits) {
    for (int i = 0; i < bits; ++i) {
      if (used == 8) out.push_back('\0'), used = 0;
      out.back() = char(uint8_t(out.back()) | ((value >> i & 1) << used++));
    }
  }
};

// A lossless WebP of one opaque black colour: every prefix code has a single
// symbol, so a pixel costs no bits at all and any size takes 30 bytes.
std::string flat_lossless_webp(uint32_t width, uint32_t height) {
  BitWriter w;
  w.put(0x2f, 8);
  w.put(width - 1, 14);
  w.put(height - 1, 14);
  w.put(0, 1);  // no alpha
  w.put(0, 3);  // version
  w.put(0, 3);  // no transform, no colour cache, no meta prefix codes
  for (uint32_t symbol : {0u, 0u, 0u}) {  // green, red, blue
    w.put(1, 1), w.put(0, 1), w.put(0, 1), w.put(symbol, 1);
  }
  w.put(1, 1), w.put(0, 1), w.put(1, 1), w.put(255, 8);  // alpha: one 8-bit symbol
  w.put(1, 1), w.put(0, 1), w.put(0, 1), w.put(0, 1);    // distance
  return riff_webp("VP8L", w.out);
}

std::string lossy_webp_header(uint16_t width, uint16_t height) {
  std::string vp8("\x50\x01\x00\x9d\x01\x2a", 6);  // key frame tag, start code
  le16(vp8, width & 0x3fff);
  le16(vp8, height & 0x3fff);
  vp8 += std::string(10, '\0');
  return riff_webp("VP8 ", vp8);
}

std::string extended_webp_header(uint32_t width, uint32_t height) {
  std::string vp8x(4, '\0');  // no flags
  le24(vp8x, width - 1);
  le24(vp8x, height - 1);
  std::string s = riff_webp("VP8X", vp8x);
  return s;
}

// An 8-bit RLE BMP whose data is just "end of bitmap".
std::string rle_bmp(int32_t width, int32_t height) {
  std::string info;
  le32(info, 40);
  le32(info, static_cast<uint32_t>(width));
  le32(info, static_cast<uint32_t>(height));
  le16(info, 1);  // planes
  le16(info, 8);  // bits per pixel
  le32(info, 1);  // BI_RLE8
  le32(info, 2);  // data size
  le32(info, 2835);
  le32(info, 2835);
  le32(info, 2);  // colours used
  le32(info, 0);
  std::string palette("\x00\x00\x00\x00\xff\xff\xff\x00", 8);
  std::string data("\x00\x01", 2);
  std::string s = "BM";
  le32(s, static_cast<uint32_t>(14 + info.size() + palette.size() + data.size()));
  le32(s, 0);
  le32(s, static_cast<uint32_t>(14 + info.size() + palette.size()));
  return s + info + palette + data;
}

// Start of frame with the given marker, one grey component, then a scan of
// a few bytes.
std::string jpeg_header(uint8_t sof, uint16_t width, uint16_t height, bool dc_only_scan) {
  std::string s("\xff\xd8\xff\xdb\x00\x43\x00", 7);
  s += std::string(64, '\x01');
  s += "\xff";
  s += char(sof);
  be16(s, 11);
  s += '\x08';
  be16(s, height);
  be16(s, width);
  s += std::string("\x01\x01\x11\x00", 4);
  s += std::string("\xff\xda\x00\x08\x01\x01\x00\x00", 8);
  s += dc_only_scan ? '\0' : '\x3f';
  s += '\0';
  s += std::string(16, '\0');
  s += "\xff\xd9";
  return s;
}

// A progressive grey JPEG whose first (DC) scan is followed by `scans` scans
// of the first AC band: each holds one end-of-band run over every block, and
// each makes the decoder visit every block again.
std::string many_scans_jpeg(uint16_t width, uint16_t height, int scans) {
  std::string s = jpeg_header(0xc2, width, height, true);
  s.resize(s.size() - 2);  // without its end
  // Tables of one symbol each, coded "0": DC difference 0, and AC EOBRUN of
  // 2^14 + 14 extra bits. Before the first scan.
  std::string dht("\xff\xc4", 2);
  be16(dht, 2 + 2 * (1 + 16 + 1));
  for (auto [table, symbol] : {std::pair{'\x00', '\x00'}, std::pair{'\x10', '\xe0'}}) {
    dht += table;
    dht += '\x01';
    dht += std::string(15, '\0');
    dht += symbol;
  }
  s.insert(s.find("\xff\xda"), dht);
  uint32_t blocks = ((width + 7u) / 8) * ((height + 7u) / 8);
  for (int i = 0; i < scans; ++i) {
    s += std::string("\xff\xda\x00\x08\x01\x01\x00\x01\x3f\x00", 10);
    // Runs of 2^15 - 1 blocks (the last may pass the end), each the symbol's
    // bit and 14 one bits, written from the highest bit; 0xff is stuffed.
    std::string data;
    int used = 8;
    auto put = [&](int bit) {
      if (used == 8) data.push_back('\0'), used = 0;
      data.back() = char(uint8_t(data.back()) | bit << (7 - used++));
    };
    for (uint32_t done = 0; done < blocks; done += (1u << 15) - 1) {
      put(0);
      for (int b = 0; b < 14; ++b) put(1);
    }
    while (used < 8) put(1);
    for (char c : data) {
      s += c;
      if (c == '\xff') s += '\0';
    }
  }
  s += "\xff\xd9";
  return s;
}

// A grey uncompressed TIFF, little- or big-endian, its size as LONG or SHORT.
// With `length_again`, a second ImageLength of 1 follows the first: readers
// differ on which of two equal tags counts.
std::string tiff_header(bool big_endian, uint32_t width, uint32_t height, bool shorts, bool length_again = false) {
  std::string s = big_endian ? std::string("MM\0*", 4) : std::string("II*\0", 4);
  auto u16 = [&](uint32_t v) { big_endian ? be16(s, v) : le16(s, v); };
  auto u32 = [&](uint32_t v) { big_endian ? be32(s, v) : le32(s, v); };
  auto entry = [&](uint16_t tag, bool is_long, uint32_t value) {
    u16(tag);
    u16(is_long ? 4 : 3);
    u32(1);
    if (is_long) {
      u32(value);
    } else {
      u16(value);
      u16(0);
    }
  };
  const uint16_t ENTRIES = length_again ? 10 : 9;
  u32(8);
  u16(ENTRIES);
  uint32_t data_at = 8 + 2 + ENTRIES * 12 + 4;
  entry(256, !shorts, width);
  entry(257, !shorts, height);
  if (length_again) entry(257, !shorts, 1);
  entry(258, false, 8);     // bits per sample
  entry(259, false, 1);     // no compression
  entry(262, false, 1);     // black is zero
  entry(273, true, data_at);  // strip offsets
  entry(277, false, 1);     // samples per pixel
  entry(278, true, height);   // rows per strip
  entry(279, true, 1);        // strip byte counts
  u32(0);
  s += '\0';
  return s;
}

std::string deflated(const std::string& data) {
  uLongf size = compressBound(uLong(data.size()));
  std::string out(size, '\0');
  if (compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(data.data()),
                uLong(data.size()), 9) != Z_OK)
    throw std::runtime_error("compress2 failed");
  out.resize(size);
  return out;
}

}  // namespace

std::string deflate_tiff(uint32_t width, uint32_t height, uint32_t rows_per_strip, bool white) {
  auto strip_of = [&](uint32_t rows) {
    std::string raw(size_t(width) * 3 * rows, '\xff');
    if (!white) {
      uint32_t seed = 12345;
      std::string noise(256, '\0');
      for (char& c : noise) c = char((seed = seed * 1103515245 + 12345) >> 16);
      for (size_t i = 0; i < raw.size(); ++i) raw[i] = noise[i % noise.size()];
    }
    return deflated(raw);
  };
  uint32_t strips = (height + rows_per_strip - 1) / rows_per_strip;
  std::string strip = strip_of(rows_per_strip), last = strip_of(height - (strips - 1) * rows_per_strip);
  const uint16_t ENTRIES = 10;
  uint32_t bits_at = 8 + 2 + ENTRIES * 12 + 4, offsets_at = bits_at + 6, counts_at = offsets_at + 4 * strips;
  std::string s("II*\0", 4);
  le32(s, 8);
  le16(s, ENTRIES);
  auto entry = [&](uint16_t tag, uint16_t type, uint32_t count, uint32_t value) {
    le16(s, tag);
    le16(s, type);
    le32(s, count);
    le32(s, value);
  };
  entry(256, 4, 1, width);
  entry(257, 4, 1, height);
  entry(258, 3, 3, bits_at);  // 8 bits per sample, three times
  entry(259, 3, 1, 8);        // deflate
  entry(262, 3, 1, 2);        // RGB
  entry(273, 4, strips, offsets_at);
  entry(277, 3, 1, 3);
  entry(278, 4, 1, rows_per_strip);
  entry(279, 4, strips, counts_at);
  entry(284, 3, 1, 1);  // samples of a pixel together
  le32(s, 0);
  for (int i = 0; i < 3; ++i) le16(s, 8);
  uint32_t at = counts_at + 4 * strips;
  for (uint32_t i = 0; i < strips; ++i, at += uint32_t(strip.size())) le32(s, at);
  for (uint32_t i = 0; i < strips; ++i) le32(s, uint32_t(i + 1 == strips ? last.size() : strip.size()));
  for (uint32_t i = 0; i + 1 < strips; ++i) s += strip;
  return s + last;
}

std::vector<PictureBomb> picture_bombs() {
  return {
      {"GIF 46000 x 46000", gif(46000, 46000, 46000, 46000), 46000LL * 46000},
      {"GIF small screen, 46000 x 46000 frame", gif(100, 100, 46000, 46000), 46000LL * 46000},
      {"WebP lossless 11000 x 11000", flat_lossless_webp(11000, 11000), 11000LL * 11000},
      {"WebP lossy 16383 x 16383", lossy_webp_header(16383, 16383), 16383LL * 16383},
      {"WebP extended 30000 x 30000", extended_webp_header(30000, 30000), 30000LL * 30000},
      {"BMP RLE 40000 x 40000", rle_bmp(40000, 40000), 40000LL * 40000},
      {"BMP RLE 40000 x 40000 top-down", rle_bmp(40000, -40000), 40000LL * 40000},
      {"PNG 12000 x 12000", png_start(12000, 12000), 12000LL * 12000},
      {"JPEG baseline 60000 x 60000", jpeg_header(0xc0, 60000, 60000, false), 60000LL * 60000},
      {"JPEG progressive 60000 x 60000", jpeg_header(0xc2, 60000, 60000, true), 60000LL * 60000},
      {"TIFF little-endian 100000 x 100000", tiff_header(false, 100000, 100000, false), 100000LL * 100000},
      {"TIFF big-endian 65535 x 65535", tiff_header(true, 65535, 65535, true), 65535LL * 65535},
      {"TIFF 100000 x 100000, its length again as 1", tiff_header(false, 100000, 100000, false, true),
       100000LL * 100000},
  };
}

std::vector<PictureBomb> work_bombs() {
  return {
      {"JPEG progressive 4000 x 4000 with 2000 empty scans", many_scans_jpeg(4000, 4000, 2000), 4000LL * 4000},
      {"WebP lossless 7744 x 7744 in 30 bytes", flat_lossless_webp(7744, 7744), 7744LL * 7744},
      {"TIFF deflate 7745 x 7745, white", deflate_tiff(7745, 7745, 64, true), 7745LL * 7745},
  };
}

std::string black_png(int width, int height) {
  std::string idat;
  z_stream z{};
  if (deflateInit(&z, 9) != Z_OK) throw std::runtime_error("deflateInit failed");
  std::string row(1 + size_t(width) * 3, '\0');  // filter byte, then black RGB
  char out[64 * 1024];
  for (int y = 0; y <= height; ++y) {
    bool last = y == height;
    z.next_in = reinterpret_cast<Bytef*>(last ? nullptr : row.data());
    z.avail_in = last ? 0 : uInt(row.size());
    int result;
    do {
      z.next_out = reinterpret_cast<Bytef*>(out);
      z.avail_out = sizeof out;
      result = deflate(&z, last ? Z_FINISH : Z_NO_FLUSH);
      idat.append(out, sizeof out - z.avail_out);
    } while (z.avail_out == 0 || (last && result != Z_STREAM_END));
  }
  deflateEnd(&z);
  std::string s = png_header(uint32_t(width), uint32_t(height));
  png_chunk(s, "IDAT", idat);
  png_chunk(s, "IEND", "");
  return s;
}

}  // namespace testsupport
