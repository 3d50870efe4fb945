// The PDF page of the CUPS printer: which pictures go in as they came, and
// that a PDF reader (poppler's pdftoppm) draws every kind of PNG and JPEG
// with the very pixels our decoder gives the printer, alpha dropped.
#include <gtest/gtest.h>
#include <png.h>

#include <cstdlib>
#include <fstream>
#include <functional>

#include "devices/pdf_document.h"
#include "devices/pdf_image.h"
#include "tests/support/pictures.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr int W = 23, H = 7;  // odd sizes: rows that end mid-byte at small depths
constexpr int SCALE = 4;      // raster pixels per picture pixel

// A sample of `bits` bits for channel `c` of pixel (x, y): every value of a
// small depth, and high and low bytes that differ at 16 bits.
unsigned sample(int x, int y, int c, int bits) {
  unsigned max = (1u << bits) - 1;
  return (x * 37u + y * 101u + c * 53u + x * y * 7u) % (max + 1);
}

void append_to_string(png_structp png, png_bytep data, png_size_t n) {
  static_cast<std::string*>(png_get_io_ptr(png))->append(reinterpret_cast<char*>(data), n);
}

// A PNG of colour type `color`, `bits` deep; palette pictures get a palette
// of distinct colours and a tRNS chunk (alpha, to be dropped).
std::string make_png(int color, int bits, bool interlaced) {
  std::string out;
  png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  png_infop info = png_create_info_struct(png);
  if (setjmp(png_jmpbuf(png))) {
    png_destroy_write_struct(&png, &info);
    throw std::runtime_error("libpng failed");
  }
  png_set_write_fn(png, &out, append_to_string, nullptr);
  png_set_IHDR(png, info, W, H, bits, color, interlaced ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  png_color palette[256];
  png_byte trns[256];
  if (color == PNG_COLOR_TYPE_PALETTE) {
    int n = 1 << bits;
    for (int i = 0; i < n; ++i) {
      palette[i] = {png_byte(i * 29), png_byte(255 - i * 13), png_byte(i * 101)};
      trns[i] = png_byte(i * 7);
    }
    png_set_PLTE(png, info, palette, n);
    png_set_tRNS(png, info, trns, n, nullptr);
  }
  png_write_info(png, info);
  int channels = png_get_channels(png, info);
  size_t row_bytes = png_get_rowbytes(png, info);
  std::vector<std::vector<png_byte>> rows(H, std::vector<png_byte>(row_bytes));
  for (int y = 0; y < H; ++y) {
    std::vector<png_byte>& row = rows[y];
    for (int x = 0; x < W; ++x)
      for (int c = 0; c < channels; ++c) {
        unsigned v = sample(x, y, c, bits);
        if (bits == 16) {
          row[(x * channels + c) * 2] = png_byte(v >> 8);
          row[(x * channels + c) * 2 + 1] = png_byte(v);
        } else if (bits == 8) {
          row[x * channels + c] = png_byte(v);
        } else {
          size_t bit = static_cast<size_t>(x) * bits;
          row[bit / 8] |= png_byte(v << (8 - bits - bit % 8));
        }
      }
  }
  std::vector<png_bytep> pointers;
  for (auto& r : rows) pointers.push_back(r.data());
  png_write_image(png, pointers.data());
  png_write_end(png, nullptr);
  png_destroy_write_struct(&png, &info);
  return out;
}

// The image data of a PNG, all its IDAT chunks in order.
std::string idat_of(const std::string& png) {
  std::string data;
  for (size_t at = 8; at + 12 <= png.size();) {
    uint32_t n = uint32_t(uint8_t(png[at])) << 24 | uint32_t(uint8_t(png[at + 1])) << 16 |
                 uint32_t(uint8_t(png[at + 2])) << 8 | uint8_t(png[at + 3]);
    if (png.compare(at + 4, 4, "IDAT") == 0) data += png.substr(at + 8, n);
    at += 12 + n;
  }
  return data;
}

std::string stream_of(const devices::PdfImage& im) {
  if (!im.encoded.empty()) return im.encoded;
  std::string s;
  for (auto piece : im.data) s += piece;
  return s;
}

class PdfPage : public ::testing::Test {
 protected:
  TempFolder folder{"corvanta-pdf-page"};

  void SetUp() override {
    if (std::system("pdftoppm -v >/dev/null 2>&1") != 0) GTEST_SKIP() << "pdftoppm (poppler-utils) is missing";
  }

  // The page of the picture alone, one point per pixel, drawn at 4 raster
  // pixels per picture pixel.
  devices::Picture drawn(const devices::PdfImage& im) {
    devices::PdfDocument pdf;
    pdf.start_page(im.width + 4, im.height + 6);
    pdf.draw_image(im, 2, 3, im.width, im.height);
    pdf.end_page();
    fs::path file = folder / "page.pdf", raster = folder / "page";
    std::ofstream(file, std::ios::binary) << pdf.finish();
    std::string command = "pdftoppm -r " + std::to_string(72 * SCALE) + " -png -singlefile '" + file.string() +
                          "' '" + raster.string() + "' 2>/dev/null";
    if (std::system(command.c_str()) != 0) throw std::runtime_error("pdftoppm refused the page");
    return devices::read_picture_file(raster.string() + ".png", devices::PixelLayout::stored);
  }

  // The middle of each picture pixel on the page against the printer's
  // pixels, and white well outside the picture (a reader may round the
  // picture's edges outwards by a raster pixel).
  void expect_drawn_as(const devices::Picture& page, const devices::Picture& dib, int tolerance) {
    ASSERT_EQ(page.width, (dib.width + 4) * SCALE);
    ASSERT_EQ(page.height, (dib.height + 6) * SCALE);
    int worst = 0, white_misses = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const uint8_t* got = page.pixels.data() + y * page.stride + x * page.channels;
        int px = x - 2 * SCALE, py = y - 3 * SCALE;  // from the picture's corner
        bool outside = px < -1 || py < -1 || px > dib.width * SCALE || py > dib.height * SCALE;
        if (outside) {
          white_misses += got[0] != 255 || got[1] != 255 || got[2] != 255;
          continue;
        }
        if (px < 0 || py < 0 || px % SCALE == 0 || px % SCALE == SCALE - 1 || py % SCALE == 0 ||
            py % SCALE == SCALE - 1)
          continue;  // a pixel's edge
        const uint8_t* want = dib.pixels.data() + (py / SCALE) * dib.stride + (px / SCALE) * 3;  // BGR
        for (int c = 0; c < 3; ++c) worst = std::max(worst, std::abs(int(got[c]) - int(want[2 - c])));
      }
    EXPECT_EQ(white_misses, 0);
    EXPECT_LE(worst, tolerance);
  }
};

struct PngCase {
  const char* name;
  int color, bits;
  bool interlaced;
  bool as_it_came;  // the IDAT data goes in unchanged
};

TEST_F(PdfPage, EveryKindOfPngIsDrawnWithThePrintersPixels) {
  const PngCase cases[] = {
      {"grey 1", PNG_COLOR_TYPE_GRAY, 1, false, true},
      {"grey 2", PNG_COLOR_TYPE_GRAY, 2, false, true},
      {"grey 4", PNG_COLOR_TYPE_GRAY, 4, false, true},
      {"grey 8", PNG_COLOR_TYPE_GRAY, 8, false, true},
      {"grey 16", PNG_COLOR_TYPE_GRAY, 16, false, true},
      {"grey+alpha 8", PNG_COLOR_TYPE_GRAY_ALPHA, 8, false, true},
      {"grey+alpha 16", PNG_COLOR_TYPE_GRAY_ALPHA, 16, false, true},
      {"RGB 8", PNG_COLOR_TYPE_RGB, 8, false, true},
      {"RGB 16", PNG_COLOR_TYPE_RGB, 16, false, true},
      {"RGBA 8", PNG_COLOR_TYPE_RGBA, 8, false, true},
      {"RGBA 16", PNG_COLOR_TYPE_RGBA, 16, false, true},
      {"palette 1 with tRNS", PNG_COLOR_TYPE_PALETTE, 1, false, true},
      {"palette 2 with tRNS", PNG_COLOR_TYPE_PALETTE, 2, false, true},
      {"palette 4 with tRNS", PNG_COLOR_TYPE_PALETTE, 4, false, true},
      {"palette 8 with tRNS", PNG_COLOR_TYPE_PALETTE, 8, false, true},
      {"interlaced RGB 8", PNG_COLOR_TYPE_RGB, 8, true, false},
      {"interlaced RGBA 8", PNG_COLOR_TYPE_RGBA, 8, true, false},
      {"interlaced palette 4", PNG_COLOR_TYPE_PALETTE, 4, true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string png = make_png(c.color, c.bits, c.interlaced);
    devices::Picture dib = devices::decode_picture(png, devices::PixelLayout::dib);
    devices::PdfImage im = devices::pdf_image(dib, png);
    EXPECT_EQ(im.encoded.empty(), c.as_it_came);
    if (c.as_it_came) {
      EXPECT_EQ(stream_of(im), idat_of(png));
      EXPECT_EQ(im.bits, c.bits);
    }
    expect_drawn_as(drawn(im), dib, 0);
  }
}

TEST_F(PdfPage, TransparentPixelsKeepTheColourUnderThem) {
  auto p = make_picture(W, H, [](int x, int) {
    if (x < 8) return Rgba{0, 0, 0, 0};         // transparent black
    if (x < 16) return Rgba{200, 30, 90, 40};   // mostly transparent red
    return Rgba{10, 220, 130, 255};
  });
  std::string png = png_bytes(p);
  devices::Picture dib = devices::decode_picture(png, devices::PixelLayout::dib);
  devices::PdfImage im = devices::pdf_image(dib, png);
  ASSERT_TRUE(im.alpha);
  devices::Picture page = drawn(im);
  expect_drawn_as(page, dib, 0);
  const uint8_t* transparent = page.pixels.data() + (3 * SCALE + 1) * page.stride + (2 * SCALE + 1) * page.channels;
  EXPECT_EQ(transparent[0] + transparent[1] + transparent[2], 0);
}

TEST_F(PdfPage, AJpegGoesInAsItsOwnStream) {
  auto p = make_picture(W * 3, H * 3, [](int x, int y) {
    return Rgba{uint8_t(x * 3), uint8_t(y * 11), uint8_t((x * y) & 255), 255};
  });
  std::string jpeg = jpeg_bytes(p);
  devices::Picture dib = devices::decode_picture(jpeg, devices::PixelLayout::dib);
  devices::PdfImage im = devices::pdf_image(dib, jpeg);
  EXPECT_TRUE(im.encoded.empty());
  EXPECT_EQ(im.filter, "/DCTDecode");
  EXPECT_EQ(stream_of(im), jpeg);
  // Poppler decodes it with the same library our decoder uses.
  expect_drawn_as(drawn(im), dib, 1);
}

TEST_F(PdfPage, WhatPdfCannotCarryIsDrawnFromThePixels) {
  auto p = make_picture(W, H, [](int x, int y) { return Rgba{uint8_t(x * 9), uint8_t(y * 30), 77, 255}; });
  std::string png = png_bytes(p), bmp = bmp_bytes(p);
  std::string other = png_bytes(make_picture(W + 1, H, [](int, int) { return Rgba{1, 2, 3, 255}; }));
  devices::Picture dib = devices::decode_picture(png, devices::PixelLayout::dib);
  struct Case {
    const char* name;
    std::string_view encoded;
  } cases[] = {{"BMP", bmp}, {"no bytes", {}}, {"another picture's bytes", other}, {"a PNG cut short", {png.data(), 40}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices::PdfImage im = devices::pdf_image(dib, c.encoded);
    EXPECT_FALSE(im.encoded.empty());
    expect_drawn_as(drawn(im), dib, 0);
  }
}

TEST(PdfNumber, FixedPointWithoutTrailingZeros) {
  EXPECT_EQ(devices::pdf_number(432), "432");
  EXPECT_EQ(devices::pdf_number(141.6), "141.6");
  EXPECT_EQ(devices::pdf_number(-84.96), "-84.96");
  EXPECT_EQ(devices::pdf_number(1.0 / 3), "0.333333");
  EXPECT_EQ(devices::pdf_number(-0.0000001), "0");
}

}  // namespace
