// The print logic through the simulated printer: where a picture lands, the
// margins, what the bitmap holds, and that every failure leaves no page.
#include "devices/printer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <nlohmann/json.hpp>

#include "tests/support/pictures.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace testsupport;
namespace fs = std::filesystem;

// Each test gets a fresh fixture, and so its own settings and output folder. A printed page leaves
// a line in jobs.jsonl and a numbered PNG there, which the tests read back.
class SimulatedPrinter : public ::testing::Test {
 protected:
  TempFolder folder{"corvanta-printer"};
  PrinterSettings settings;

  SimulatedPrinter() {
    settings.backend = PrinterBackend::simulated;
    settings.name = "Test printer";
    settings.output = (folder / "printed").string();
  }

  // Goes through PNG bytes because decode_picture takes an encoded picture; the dib layout is the
  // one print_bitmap accepts.
  static devices::Picture dib(const devices::Picture& p) {
    return devices::decode_picture(png_bytes(p), devices::PixelLayout::dib);
  }

  // A missing jobs.jsonl simply fails to open and gives an empty list, so the failure tests can
  // ask for no pages before anything was printed.
  std::vector<nlohmann::json> pages() const {
    std::vector<nlohmann::json> lines;
    std::ifstream in(fs::path(settings.output) / "jobs.jsonl");
    for (std::string line; std::getline(in, line);) lines.push_back(nlohmann::json::parse(line));
    return lines;
  }
};

devices::Picture small_picture() {
  return make_picture(4, 2, [](int x, int y) { return Rgba{uint8_t(x * 60), uint8_t(y * 100), 7, 255}; });
}

// The first five values are the printer's resolution, the page width in device units and the
// wanted size; the last three are the expected placement in device units.
struct GeometryCase {
  int dpi_x, dpi_y, page_width, width_mm, height_mm;
  int x, width, height;
};

// Size is millimetres times dpi over 25.4, cut to a whole number, and x is half of page width
// minus picture width. For 70 mm at 300 dpi, 826.8 becomes 826 and (2480 - 826) / 2 is 827. Each
// axis uses its own dpi, and a picture wider than the page gets a negative x.
TEST_F(SimulatedPrinter, PlacesThePictureAtItsSizeCentredOnThePhysicalWidth) {
  const GeometryCase cases[] = {
      {600, 1200, 4960, 50, 50, 1889, 1181, 2362},  // 1181.1 and 2362.2 truncated
      {300, 300, 2480, 70, 150, 827, 826, 1771},   {300, 300, 2480, 254, 10, -260, 3000, 118},  // wider than the page
      {300, 300, 2480, 310, 10, -590, 3661, 118},  // -1181 / 2 truncated toward zero
      {300, 300, 2481, 1, 1, 1235, 11, 11},
  };
  auto picture = dib(small_picture());
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << c.dpi_x << "x" << c.dpi_y << " dpi, " << c.width_mm << "x" << c.height_mm);
    settings.dpi = {c.dpi_x, c.dpi_y};
    settings.page = {c.page_width, 7000};
    settings.offset = {40, 30};  // offsets never move the picture
    devices::Printer(settings, "", c.width_mm, c.height_mm, "photo/upload_img.png").print_bitmap(picture);
    // Jobs pile up in one file across the cases, so the last line belongs to the print just made.
    auto page = pages().back();
    EXPECT_EQ(page["x"], c.x);
    EXPECT_EQ(page["y"], 0);
    EXPECT_EQ(page["width"], c.width);
    EXPECT_EQ(page["height"], c.height);
    // The bitmap keeps the picture's own 4 x 2 pixels; the size on paper is recorded apart from
    // it.
    EXPECT_EQ(page["bitmap_width"], 4);
    EXPECT_EQ(page["bitmap_height"], 2);
    EXPECT_EQ(page["document"], "photo/upload_img.png");
    EXPECT_EQ(page["printer"], "Test printer");
  }
  EXPECT_EQ(pages().size(), std::size(cases));
  EXPECT_TRUE(fs::exists(fs::path(settings.output) / "0005.png"));
}

TEST_F(SimulatedPrinter, MarginIsThePhysicalOffsetInMillimetres) {
  settings.offset = {0, 0};
  devices::Margin none = devices::Printer(settings, "", 1, 1).get_margin();
  EXPECT_EQ(none.left, 0.0);
  EXPECT_EQ(none.top, 0.0);

  settings.dpi = {300, 600};
  settings.offset = {50, 35};
  // Offsets are device units, turned into millimetres by each axis's own dpi: 50 * 25.4 / 300 is
  // about 4.23 on the left, and 35 * 25.4 / 600 about 1.48 at the top.
  devices::Margin m = devices::Printer(settings, "", 1, 1).get_margin();
  EXPECT_DOUBLE_EQ(m.left, 4.233333333333333);
  EXPECT_DOUBLE_EQ(m.top, 35 * 25.4 / 600);
}

TEST_F(SimulatedPrinter, AlphaIsDroppedNotBlended) {
  // Fully transparent pixels keep the colour stored under them.
  auto p = make_picture(3, 1, [](int x, int) {
    // Blending would show in each pixel: over white, the half-transparent green of 90 would come
    // out near 172, and the first pixel would turn white instead of black.
    const Rgba px[] = {{0, 0, 0, 0}, {200, 30, 10, 0}, {0, 90, 250, 128}};
    return px[x];
  });
  devices::Printer(settings, "", 10, 10).print_bitmap(dib(p));
  auto printed = devices::read_picture_file(fs::path(settings.output) / "0001.png", devices::PixelLayout::stored);
  ASSERT_EQ(printed.channels, 3);
  EXPECT_EQ(std::vector<uint8_t>(printed.pixels.begin(), printed.pixels.end()),
            (std::vector<uint8_t>{0, 0, 0, 200, 30, 10, 0, 90, 250}));
}

TEST_F(SimulatedPrinter, EveryFailedStepLeavesNoPage) {
  auto picture = dib(small_picture());
  // The steps are in printing order. Even a failure in end_doc, after the picture was drawn, must
  // leave neither a job line nor a PNG; one output folder serves the whole loop, so a leftover
  // would also fail the later steps.
  for (const char* step : {"start_doc", "start_page", "draw", "end_page", "end_doc"}) {
    SCOPED_TRACE(step);
    settings.fail_at = step;
    EXPECT_THROW(devices::Printer(settings, "", 10, 10).print_bitmap(picture), devices::PrinterError);
    EXPECT_TRUE(pages().empty());
    EXPECT_FALSE(fs::exists(fs::path(settings.output) / "0001.png"));
  }
}

TEST_F(SimulatedPrinter, TakesOnlyADibPictureAndNamesTheDocument) {
  auto p = small_picture();
  // The printer draws dib pictures only; a stored one starts no document.
  auto stored = devices::decode_picture(png_bytes(p), devices::PixelLayout::stored);
  EXPECT_THROW(devices::Printer(settings, "", 70, 150).print_bitmap(stored), devices::PrinterError);
  EXPECT_TRUE(pages().empty());
  // Without a document name of its own, the file name names the document.
  devices::Printer(settings, "photo/upload_img.png", 70, 150).print_bitmap(dib(p));
  // Stops here if no page was recorded, since the next line indexes the first one.
  ASSERT_EQ(pages().size(), 1u);
  EXPECT_EQ(pages()[0]["document"], "photo/upload_img.png");
}

TEST_F(SimulatedPrinter, NoDefaultPrinterFailsWhenMade) {
  settings.backend = PrinterBackend::none;
  // The exception comes from the constructor, so a missing printer is known before any picture is
  // handed over.
  EXPECT_THROW(devices::Printer(settings, "", 1, 1), devices::PrinterError);
}

}  // namespace
