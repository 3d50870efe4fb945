// The CUPS printer for real: a private scheduler with a file queue whose PPD
// has unequal margins; the PDF it writes is rasterised and the picture's
// position and size measured on the paper.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <thread>

#include "devices/printer.h"
#include "tests/support/pictures.h"
#include "tests/support/private_cups.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

constexpr double TOLERANCE_MM = 0.2;
constexpr int RASTER_DPI = 254;  // 10 pixels per millimetre

class CupsPrinter : public ::testing::Test {
 protected:
  static inline std::unique_ptr<PrivateCups> cups;
  static inline std::unique_ptr<TempFolder> folder;

  static void SetUpTestSuite() {
    if (PrivateCups::unavailable()) return;
    // Both name a default of their own and would win over the scheduler's.
    ::unsetenv("PRINTER");
    ::unsetenv("LPDEST");
    folder = std::make_unique<TempFolder>("corvanta-cups");
    cups = std::make_unique<PrivateCups>(*folder);
    ::setenv("CUPS_SERVER", cups->server().c_str(), 1);
    fs::path ppd = fs::path(SOURCE_DIR) / "tests" / "data" / "test-photo.ppd";
    cups->add_queue("PHOTO", ppd);
    cups->add_queue("OTHER", ppd);
    cups->set_default("PHOTO");
  }

  static void TearDownTestSuite() {
    cups.reset();
    folder.reset();
  }

  void SetUp() override {
    if (auto why = PrivateCups::unavailable()) GTEST_SKIP() << *why;
  }

  static PrinterSettings system_printer() {
    PrinterSettings s;
    s.backend = PrinterBackend::system;
    return s;
  }
};

// libcups keeps the server per thread once read: each case runs on a thread
// of its own after its environment is set.
std::optional<std::string> default_printer_with(const char* server, const char* printer_env) {
  const char* saved = std::getenv("CUPS_SERVER");
  std::string restore = saved ? saved : "";
  ::setenv("CUPS_SERVER", server, 1);
  if (printer_env) ::setenv("PRINTER", printer_env, 1);
  std::optional<std::string> name;
  std::thread([&] {
    try {
      name = devices::Printer(PrinterSettings{}, "", 1, 1).printer_name();
    } catch (const devices::PrinterError&) {
      name.reset();
    }
  }).join();
  ::unsetenv("PRINTER");
  ::setenv("CUPS_SERVER", restore.c_str(), 1);
  return name;
}

TEST_F(CupsPrinter, TheDefaultDestinationIsTheDefaultPrinter) {
  std::string server = cups->server();
  std::string nowhere = (*folder / "nothing.sock").string();
  EXPECT_EQ(default_printer_with(server.c_str(), nullptr), "PHOTO");
  EXPECT_EQ(default_printer_with(nowhere.c_str(), nullptr), std::nullopt);
  EXPECT_EQ(default_printer_with(server.c_str(), "OTHER"), "OTHER");
  EXPECT_EQ(default_printer_with(server.c_str(), "MISSING"), std::nullopt);
}

TEST_F(CupsPrinter, MarginComesFromTheQueue) {
  // 3 mm and 4 mm at 300 dpi are 35 and 47 device units.
  devices::Margin m = devices::Printer(system_printer(), "", 1, 1).get_margin();
  EXPECT_DOUBLE_EQ(m.left, 35 * 25.4 / 300);
  EXPECT_DOUBLE_EQ(m.top, 47 * 25.4 / 300);
}

struct Box {
  int left = -1, top = -1, right = -1, bottom = -1;  // pixels, inclusive
};

Box ink_box(const devices::Picture& page) {
  Box b;
  for (int y = 0; y < page.height; ++y)
    for (int x = 0; x < page.width; ++x) {
      const uint8_t* px = page.pixels.data() + y * page.stride + x * page.channels;
      // Edge pixels count when at least half covered (white 765, the blue 220).
      if (px[0] + px[1] + px[2] > 490) continue;
      if (b.left < 0 || x < b.left) b.left = x;
      if (b.right < x) b.right = x;
      if (b.top < 0) b.top = y;
      b.bottom = y;
    }
  return b;
}

TEST_F(CupsPrinter, PrintsAtTheExactSizeAndPlaceOnThePaper) {
  auto blue = png_bytes(make_picture(40, 24, [](int, int) { return Rgba{20, 40, 160, 255}; }));
  fs::remove(cups->output("PHOTO"));

  devices::Printer(system_printer(), "", 50, 30, "photo/upload_img.png")
      .print_bitmap(devices::decode_picture(blue, devices::PixelLayout::dib), blue);
  ASSERT_TRUE(cups->wait_until_idle(20)) << "the job did not finish";
  ASSERT_TRUE(fs::exists(cups->output("PHOTO")));

  fs::path raster = *folder / "page";
  std::string convert = "pdftoppm -r " + std::to_string(RASTER_DPI) + " -png -singlefile '" +
                        cups->output("PHOTO").string() + "' '" + raster.string() + "'";
  ASSERT_EQ(std::system(convert.c_str()), 0);
  auto page = devices::read_picture_file(raster.string() + ".png", devices::PixelLayout::stored);
  // The PDF page is the 4 x 6 inch paper itself.
  EXPECT_EQ(page.width, 1016);
  EXPECT_EQ(page.height, 1524);

  // 50 x 30 mm at 300 dpi: 590 x 354 units, x1 = (1200 - 590) / 2 = 305 from
  // the printable area, which starts 35 units right and 47 down of the edge.
  const double unit = 25.4 / 300;
  Box b = ink_box(page);
  double px = 25.4 / RASTER_DPI;
  EXPECT_NEAR(b.left * px, (305 + 35) * unit, TOLERANCE_MM);
  EXPECT_NEAR(b.top * px, 47 * unit, TOLERANCE_MM);
  EXPECT_NEAR((b.right - b.left + 1) * px, 590 * unit, TOLERANCE_MM);
  EXPECT_NEAR((b.bottom - b.top + 1) * px, 354 * unit, TOLERANCE_MM);
}

}  // namespace

namespace {

// The page as the printer prints it, pixel by pixel: at 300 dpi each device
// unit is a raster pixel, and a 59 x 59 picture at 50 x 30 mm covers 10 x 6
// units a pixel. The middle of every picture pixel has its colour (alpha
// dropped), and the paper around it is white.
TEST_F(CupsPrinter, PrintsThePicturesOwnPixels) {
  auto colours = make_picture(59, 59, [](int x, int y) {
    if (x < 10) return Rgba{0, 0, 0, 0};  // transparent black stays black
    return Rgba{uint8_t(x * 4), uint8_t(y * 4), uint8_t((x * y) & 255), uint8_t(y < 30 ? 255 : 60)};
  });
  struct Case {
    const char* name;
    std::string bytes;
    int tolerance;  // a JPEG is decoded by the PDF reader itself
  } cases[] = {{"PNG", png_bytes(colours), 0}, {"JPEG", jpeg_bytes(colours), 1}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    devices::Picture dib = devices::decode_picture(c.bytes, devices::PixelLayout::dib);
    fs::remove(cups->output("PHOTO"));
    devices::Printer(system_printer(), "", 50, 30, "photo/upload_img.png").print_bitmap(dib, c.bytes);
    ASSERT_TRUE(cups->wait_until_idle(20)) << "the job did not finish";
    fs::path raster = *folder / "page300";
    std::string convert = "pdftoppm -r 300 -png -singlefile '" + cups->output("PHOTO").string() + "' '" +
                          raster.string() + "'";
    ASSERT_EQ(std::system(convert.c_str()), 0);
    auto page = devices::read_picture_file(raster.string() + ".png", devices::PixelLayout::stored);
    ASSERT_EQ(page.width, 1200);
    ASSERT_EQ(page.height, 1800);
    const int left = 305 + 35, top = 47, width = 590, height = 354;
    int worst = 0, white_misses = 0;
    for (int y = 0; y < page.height; ++y)
      for (int x = 0; x < page.width; ++x) {
        const uint8_t* got = page.pixels.data() + y * page.stride + x * page.channels;
        int px = x - left, py = y - top;
        if (px < -1 || py < -1 || px > width || py > height) {
          white_misses += got[0] + got[1] + got[2] != 765;
          continue;
        }
        if (px < 0 || py < 0 || px >= width || py >= height || px % 10 == 0 || px % 10 == 9 || py % 6 == 0 ||
            py % 6 == 5)
          continue;  // a picture pixel's edge
        const uint8_t* want = dib.pixels.data() + (py / 6) * dib.stride + (px / 10) * 3;  // BGR
        for (int k = 0; k < 3; ++k) worst = std::max(worst, std::abs(int(got[k]) - int(want[2 - k])));
      }
    EXPECT_EQ(white_misses, 0);
    EXPECT_LE(worst, c.tolerance);
  }
}

}  // namespace
