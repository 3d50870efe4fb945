// Decoding by the bytes' own format, the two pixel layouts, and the PNG
// resolution rewrite.
#include "devices/picture.h"

#include <gtest/gtest.h>
#include <tiffio.h>
#include <zlib.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "tests/support/picture_bombs.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace testsupport;
using devices::PixelLayout;

// In the sizes whose pixels are compared, 5 x 3 and 6 x 4, no channel leaves the byte range: red
// reaches at most 190 and green falls no lower than 80. Larger sizes wrap modulo 256.
devices::Picture gradient(int w, int h) {
  return make_picture(w, h, [](int x, int y) { return Rgba{uint8_t(40 + x * 30), uint8_t(200 - y * 40), 90, 255}; });
}

// Largest difference of a colour channel between a stored RGBA original and
// a decoded picture in either layout.
int largest_difference(const devices::Picture& original, const devices::Picture& decoded) {
  // The loop bounds come from original, so decoded must be at least as wide and as high, or the
  // reads run past its end.
  int worst = 0;
  for (int y = 0; y < original.height; ++y)
    for (int x = 0; x < original.width; ++x)
      for (int c = 0; c < 3; ++c) {
        // A dib stores blue, green, red, so red (c = 0) is read at offset 2 and blue at offset 0.
        int from = decoded.layout == PixelLayout::dib ? 2 - c : c;
        // The original has 4 bytes a pixel, while decoded may have 3 or 4. Rows are found through
        // stride because a dib row can end in padding.
        int a = original.pixels[y * original.stride + x * 4 + c];
        int b = decoded.pixels[y * decoded.stride + x * decoded.channels + from];
        worst = std::max(worst, std::abs(a - b));
      }
  return worst;
}

TEST(Picture, DecodesEachFormatFromItsBytesInBothLayouts) {
  // The tolerance is 0 where the encoded picture must come back exactly. JPEG loses detail and GIF
  // reduces the colours to a palette, so each channel may be off by up to 12 there.
  struct Case {
    const char* name;
    std::string (*encode)(const devices::Picture&);
    devices::PictureFormat format;
    int tolerance;
  };
  const Case cases[] = {
      {"png", png_bytes, devices::PictureFormat::png, 0},    {"jpeg", jpeg_bytes, devices::PictureFormat::jpeg, 12},
      {"bmp", bmp_bytes, devices::PictureFormat::bmp, 0},    {"gif", gif_bytes, devices::PictureFormat::gif, 12},
      {"webp", webp_bytes, devices::PictureFormat::webp, 0}, {"tiff", tiff_bytes, devices::PictureFormat::tiff, 0},
  };
  auto original = gradient(5, 3);  // 5 pixels: rows of a dib are padded to 16 bytes
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string bytes = c.encode(original);
    EXPECT_EQ(devices::sniff_format(bytes), c.format);

    auto dib = devices::decode_picture(bytes, PixelLayout::dib);
    EXPECT_EQ(dib.width, 5);
    EXPECT_EQ(dib.height, 3);
    EXPECT_EQ(dib.channels, 3);
    EXPECT_EQ(dib.stride, 16u);
    EXPECT_LE(largest_difference(original, dib), c.tolerance);

    auto stored = devices::decode_picture(bytes, PixelLayout::stored);
    // Stored rows follow one another without padding, unlike those of a dib.
    EXPECT_EQ(stored.stride, size_t(stored.width) * stored.channels);
    EXPECT_LE(largest_difference(original, stored), c.tolerance);
  }
}

TEST(Picture, KeepsAlphaOnlyWhenStoredAndThePictureHasIt) {
  auto clear = make_picture(2, 1, [](int x, int) { return Rgba{10, 20, 30, uint8_t(x ? 0 : 255)}; });
  EXPECT_EQ(devices::decode_picture(png_bytes(clear), PixelLayout::stored).channels, 4);
  // An opaque PNG still gives 4 channels: what counts is that the file carries alpha, not that a
  // pixel is transparent. JPEG cannot hold alpha, so the same clear picture gives 3 below.
  EXPECT_EQ(devices::decode_picture(png_bytes(gradient(2, 2)), PixelLayout::stored).channels, 4);
  EXPECT_EQ(devices::decode_picture(jpeg_bytes(clear), PixelLayout::stored).channels, 3);
}

TEST(Picture, RefusesWhatDoesNotDecode) {
  std::string png = png_bytes(gradient(8, 8));
  std::string jpeg = jpeg_bytes(gradient(64, 64));
  // IHDR of 20000 x 20000 with a good CRC: refused before any allocation.
  std::string huge = png;
  // After the 8-byte signature, the chunk's length and its type take 4 bytes each, so the width is
  // at 16 and the height at 20, both big-endian. 0x4e20 is 20000. The length 8 is given because
  // the literal holds zero bytes.
  huge.replace(16, 8, std::string("\x00\x00\x4e\x20\x00\x00\x4e\x20", 8));
  // A PNG checksum covers the chunk's type and data, here 4 + 13 = 17 bytes from offset 12. It
  // therefore sits at 12 + 17 = 29, highest byte first. With a wrong checksum the picture could be
  // refused for that and not for its size.
  uLong crc = crc32(0, reinterpret_cast<const Bytef*>(huge.data() + 12), 17);
  for (int i = 0; i < 4; ++i) huge[29 + i] = char(crc >> (24 - 8 * i));
  const std::pair<const char*, std::string> cases[] = {
      {"empty", ""},
      {"text", "hello, world"},
      {"png cut short", png.substr(0, png.size() / 2)},
      {"jpeg cut short", jpeg.substr(0, jpeg.size() / 2)},
      {"bmp header only", bmp_bytes(gradient(4, 4)).substr(0, 20)},
      {"png too large", huge},
  };
  for (const auto& [name, bytes] : cases) {
    SCOPED_TRACE(name);
    EXPECT_THROW(devices::decode_picture(bytes, PixelLayout::dib), devices::PictureError);
  }
  // The loop above already requires huge to throw. This checks the reason, so that a refusal for
  // some other fault in the header does not pass.
  try {
    devices::decode_picture(huge, PixelLayout::dib);
  } catch (const devices::PictureError& e) {
    EXPECT_STREQ(e.what(), "PNG: picture is too large");
  }
}

TEST(Picture, RefusesBombsFromTheirHeaders) {
  for (const auto& bomb : picture_bombs()) {
    SCOPED_TRACE(bomb.name);
    // A picture within the limit would prove nothing about the size check, so the test data is
    // checked first.
    ASSERT_GT(bomb.pixels, devices::MAX_PICTURE_PIXELS);
    for (auto layout : {PixelLayout::stored, PixelLayout::dib}) {
      try {
        devices::decode_picture(bomb.bytes, layout);
        ADD_FAILURE() << "decoded";
      } catch (const devices::PictureError& e) {
        EXPECT_NE(std::string(e.what()).find("picture is too large"), std::string::npos) << e.what();
      }
    }
  }
}

TEST(Picture, RefusesPicturesThatCostFarMoreWorkThanTheirSize) {
  struct Case {
    size_t bomb;
    const char* failure;
  } cases[] = {{0, "JPEG: more than 100 scans"},
               {1, "WebP: picture is too large for its file"},
               {2, "TIFF: picture is too large for its file"}};
  auto bombs = work_bombs();
  for (const auto& c : cases) {
    const auto& bomb = bombs.at(c.bomb);
    SCOPED_TRACE(bomb.name);
    ASSERT_LE(bomb.pixels, devices::MAX_PICTURE_PIXELS);
    // From the file alone, before any of it is decoded.
    EXPECT_THROW(devices::check_picture_size(bomb.bytes), devices::PictureError);
    try {
      devices::decode_picture(bomb.bytes, PixelLayout::dib);
      ADD_FAILURE() << "decoded";
    } catch (const devices::PictureError& e) {
      EXPECT_STREQ(e.what(), c.failure);
    }
  }
  // Within the bounds: a lossless WebP of one colour with a byte for every
  // few thousand pixels still decodes.
  auto flat = work_bombs()[1].bytes;
  EXPECT_NO_THROW(
      devices::check_picture_size(flat + std::string(7744LL * 7744 / devices::MAX_WEBP_PIXELS_PER_BYTE, '\0')));
}

// Each strip of the picture repeats the same rows, so every row is the row
// of the first strip at its place, the last strip (cut short) included; a
// strip turned upside down or put at the wrong place shows.
TEST(Picture, DecodesTiffStripByStripAndGivesUpAtItsDeadline) {
  constexpr uint32_t W = 40, H = 30, ROWS = 7;
  std::string tiff = deflate_tiff(W, H, ROWS, false);
  for (auto layout : {PixelLayout::stored, PixelLayout::dib}) {
    auto p = devices::decode_picture(tiff, layout);
    ASSERT_EQ(p.width, int(W));
    ASSERT_EQ(p.height, int(H));
    auto row = [&](uint32_t y) { return std::string(reinterpret_cast<const char*>(p.pixels.data()) + y * p.stride, W * 3); };
    EXPECT_NE(row(0), row(1));
    for (uint32_t y = 0; y < H; ++y) EXPECT_EQ(row(y), row(y % ROWS)) << "row " << y;
  }
  try {
    devices::decode_picture(tiff, PixelLayout::dib, devices::DecodeClock::now());
    ADD_FAILURE() << "decoded";
  } catch (const devices::PictureError& e) {
    EXPECT_STREQ(e.what(), "TIFF: picture takes too long to decode");
  }
}

// Tiles at the right and bottom edges come padded to a whole tile; only the
// picture's own pixels of them are kept, each at its place.
TEST(Picture, DecodesATiledTiffWithPartTilesAtItsEdges) {
  constexpr int W = 37, H = 21, TILE = 16;
  auto original = make_picture(W, H, [](int x, int y) { return Rgba{uint8_t(x * 6), uint8_t(y * 12), 100, 255}; });
  testsupport::TempFolder folder("tiled-tiff");
  const auto file = folder.path() / "tiled.tif";
  TIFF* out = TIFFOpen(file.string().c_str(), "w");
  ASSERT_TRUE(out);
  TIFFSetField(out, TIFFTAG_IMAGEWIDTH, W);
  TIFFSetField(out, TIFFTAG_IMAGELENGTH, H);
  TIFFSetField(out, TIFFTAG_BITSPERSAMPLE, 8);
  TIFFSetField(out, TIFFTAG_SAMPLESPERPIXEL, 3);
  TIFFSetField(out, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
  TIFFSetField(out, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
  TIFFSetField(out, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
  TIFFSetField(out, TIFFTAG_TILEWIDTH, TILE);
  TIFFSetField(out, TIFFTAG_TILELENGTH, TILE);
  for (int ty = 0; ty < H; ty += TILE)
    for (int tx = 0; tx < W; tx += TILE) {
      std::vector<uint8_t> tile(TILE * TILE * 3, 0);
      for (int y = ty; y < std::min(H, ty + TILE); ++y)
        for (int x = tx; x < std::min(W, tx + TILE); ++x)
          for (int c = 0; c < 3; ++c)
            tile[((y - ty) * TILE + (x - tx)) * 3 + c] = original.pixels[y * original.stride + x * 4 + c];
      ASSERT_GT(TIFFWriteTile(out, tile.data(), tx, ty, 0, 0), 0);
    }
  TIFFClose(out);
  std::ifstream in(file, std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (auto layout : {PixelLayout::stored, PixelLayout::dib}) {
    auto p = devices::decode_picture(bytes, layout);
    ASSERT_EQ(p.width, W);
    ASSERT_EQ(p.height, H);
    EXPECT_EQ(largest_difference(original, p), 0);
  }
}

TEST(Picture, HeaderVariantsAndHeadersCutShort) {
  // A BMP stored top-down (negative height), which gd does not write, still
  // decodes; one row a pixel over the limit is refused.
  std::string bmp = bmp_bytes(gradient(3, 2));
  // Works on its own copy and writes both numbers lowest byte first, the width at the given offset
  // and the height 4 bytes on. In a BMP these are offsets 18 and 22. A height of -2 becomes FE FF
  // FF FF.
  auto with_size = [](std::string bytes, size_t at, int32_t w, int32_t h) {
    for (int i = 0; i < 4; ++i)
      bytes[at + i] = char(uint32_t(w) >> 8 * i), bytes[at + 4 + i] = char(uint32_t(h) >> 8 * i);
    return bytes;
  };
  constexpr int32_t WIDE = 60'000'001;
  EXPECT_THROW(devices::decode_picture(with_size(bmp, 18, WIDE, 1), PixelLayout::dib), devices::PictureError);
  // The sign gives only the order of the rows; the decoded height must come out positive.
  auto top_down = devices::decode_picture(with_size(bmp, 18, 3, -2), PixelLayout::stored);
  EXPECT_EQ(top_down.width, 3);
  EXPECT_EQ(top_down.height, 2);

  // Stray bytes before a JPEG marker, which libjpeg skips with a warning,
  // are skipped in finding the frame's size too.
  std::string jpeg = jpeg_bytes(gradient(3, 2));
  auto stray = devices::decode_picture(jpeg.substr(0, 2) + "\x00\x13" + jpeg.substr(2), PixelLayout::stored);
  EXPECT_EQ(stray.width, 3);

  // Cut short anywhere in the header: refused, never read past the end.
  for (const std::string& bytes : {bmp, gif_bytes(gradient(3, 2)), webp_bytes(gradient(3, 2)),
                                   tiff_bytes(gradient(3, 2)), png_bytes(gradient(3, 2)), jpeg_bytes(gradient(3, 2))}) {
    // The cuts fall in different fields: 20 ends a BMP in the middle of its width (bytes 18 to
    // 21), and 26 ends a PNG before the checksum of its IHDR.
    for (size_t n : {size_t{4}, size_t{12}, size_t{20}, size_t{26}}) {
      SCOPED_TRACE(testing::Message() << int(devices::sniff_format(bytes)) << " cut at " << n);
      EXPECT_THROW(devices::decode_picture(bytes.substr(0, n), PixelLayout::dib), devices::PictureError);
    }
  }
}

TEST(Picture, AllowedSizes) {
  // 7746 x 7746 is 60,000,516, just over the limit, while 8000 x 6000 is 48 million. 2^32 x 2^32
  // is 2^64, which wraps to 0 in 64 bits, so a check of the product alone would let it through.
  // Two negative sides also give a positive product, so each side needs its own check.
  constexpr long long MAX = devices::MAX_PICTURE_PIXELS;
  const struct {
    long long width, height;
    bool allowed;
  } cases[] = {
      {8000, 6000, true},
      {MAX, 1, true},
      {1, MAX, true},
      {MAX + 1, 1, false},
      {7746, 7746, false},
      {0, 100, false},
      {100, -1, false},
      {1LL << 32, 1LL << 32, false},
      {-(1LL << 32), -(1LL << 32), false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(devices::allowed_picture_size(c.width, c.height), c.allowed) << c.width << " x " << c.height;
}

TEST(Picture, ToDibGivesWhatADibDecodeGives) {
  // Widths 1 to 5 give every padding of a dib row; with and without alpha
  // the rows shrink or grow in place.
  for (int width = 1; width <= 5; ++width)
    for (bool alpha : {false, true}) {
      SCOPED_TRACE(testing::Message() << "width " << width << (alpha ? " with alpha" : ""));
      // Red and blue differ in every pixel, so swapped channels would show. With alpha, the first
      // column stays opaque and the others are fully transparent.
      auto original = make_picture(width, 3, [&](int x, int y) {
        return Rgba{uint8_t(x * 50 + 1), uint8_t(y * 70 + 2), uint8_t(x + y + 3), uint8_t(alpha && x ? 0 : 255)};
      });
      // The format decides the channels: the PNG decodes to 4 and the BMP to 3, which gives to_dib
      // both kinds of input.
      std::string bytes = alpha ? png_bytes(original) : bmp_bytes(original);
      auto stored = devices::decode_picture(bytes, PixelLayout::stored);
      ASSERT_EQ(stored.channels, alpha ? 4 : 3);
      auto expected = devices::decode_picture(bytes, PixelLayout::dib);
      // At width 2 without alpha a row grows from 6 to 8 bytes; at width 5 with alpha it shrinks
      // from 20 to 16. Growing from the first row on would overwrite rows not yet converted.
      // stored is given up here and not used again.
      auto dib = devices::to_dib(std::move(stored));
      EXPECT_EQ(dib.layout, PixelLayout::dib);
      EXPECT_EQ(dib.channels, 3);
      EXPECT_EQ(dib.stride, expected.stride);
      // Compares the whole buffers, so the padding bytes must match too.
      EXPECT_EQ(dib.pixels, expected.pixels);
    }
}

TEST(Picture, ResolutionRewriteKeepsTheImageData) {
  auto original = gradient(6, 4);
  std::string png = png_bytes(original);
  // The PNG must start without a resolution, so that the first rewrite adds one and the later one
  // replaces it.
  ASSERT_EQ(png_ppm(png), -1);

  std::string once = devices::set_png_resolution(png, devices::PPM_300_DPI);
  // 300 dots per inch is 300 / 0.0254 = 11811.02 per metre, and PNG stores whole numbers.
  EXPECT_EQ(png_ppm(once), 11811);
  EXPECT_EQ(largest_difference(original, devices::decode_picture(once, PixelLayout::stored)), 0);

  // An existing pHYs is replaced, not repeated.
  std::string twice = devices::set_png_resolution(devices::set_png_resolution(png, 3780), devices::PPM_300_DPI);
  // Equality of all the bytes shows that no second chunk and no trace of the first value is left.
  EXPECT_EQ(twice, once);

  // The first 40 bytes hold the signature and the IHDR, which ends at 33, and then break off
  // inside the next chunk. A file that is not a PNG is refused in the same way.
  EXPECT_THROW(devices::set_png_resolution(png.substr(0, 40), 11811), devices::PictureError);
  EXPECT_THROW(devices::set_png_resolution(jpeg_bytes(original), 11811), devices::PictureError);
}

// The image data of a PNG: its IDAT chunks joined, one zlib stream.
std::string image_data(const std::string& png) {
  std::string data;
  for (size_t at = 8; at + 12 <= png.size();) {
    size_t n = static_cast<size_t>(static_cast<uint8_t>(png[at])) << 24 | static_cast<uint8_t>(png[at + 1]) << 16 |
               static_cast<uint8_t>(png[at + 2]) << 8 | static_cast<uint8_t>(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, n);
    at += 12 + n;
  }
  return data;
}

TEST(Picture, WritesPngsOfManyStripsAsOneStream) {
  // Big enough for several strips, deflated apart; bands of noise and of one
  // colour, so that the run-length deflate meets both at the joins. A dib
  // is written without its alpha and with its rows' padding left out.
  struct Case {
    int width, height;
    PixelLayout layout;
  };
  for (const Case& c : {Case{800, 700, PixelLayout::stored}, Case{801, 900, PixelLayout::dib},
                        Case{3, 2, PixelLayout::dib}}) {
    SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
    auto original = make_picture(c.width, c.height, [&](int x, int y) {
      unsigned v = (y / 50) % 2 ? 77u : (x * 2654435761u) ^ (y * 40503u);
      return Rgba{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    });
    const bool alpha = c.layout == PixelLayout::stored;
    std::string png = png_bytes(alpha ? original : devices::to_dib(original));

    std::string data = image_data(png);
    size_t row_bytes = 1 + size_t(c.width) * (alpha ? 4 : 3);
    std::string raw(row_bytes * c.height + 1, '\0');
    uLongf raw_size = raw.size();
    ASSERT_EQ(uncompress(reinterpret_cast<Bytef*>(raw.data()), &raw_size,
                         reinterpret_cast<const Bytef*>(data.data()), data.size()),
              Z_OK);
    EXPECT_EQ(raw_size, row_bytes * c.height);

    auto stored = devices::decode_picture(png, PixelLayout::stored);
    ASSERT_EQ(stored.channels, alpha ? 4 : 3);
    EXPECT_EQ(largest_difference(original, stored), 0);
    if (alpha) {
      EXPECT_EQ(stored.pixels, original.pixels);
    }
  }
}

}  // namespace
