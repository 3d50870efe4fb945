// The GDI printer under wine, printing to the private CUPS scheduler that
// tests/windows/run.sh starts (CUPS_SERVER, a file: queue "PHOTO" with the
// test photo PPD as the default printer). run.sh then measures the page
// that arrives; these tests only print. Without the scheduler they are
// skipped.
#include <windows.h>
// after windows.h
#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/device_context.h"
#include "devices/printer.h"

namespace {

using devices::Picture;
using devices::PixelLayout;

class WinePrinter : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!std::getenv("CUPS_SERVER")) GTEST_SKIP() << "no private CUPS scheduler (CUPS_SERVER)";
  }
  static PrinterSettings system_printer() {
    PrinterSettings s;
    s.backend = PrinterBackend::system;
    return s;
  }
};

Picture solid_dib(int width, int height) {
  Picture dib;
  dib.layout = PixelLayout::dib;
  dib.width = width;
  dib.height = height;
  dib.stride = static_cast<size_t>((width * 3 + 3) / 4 * 4);
  dib.pixels.assign(dib.stride * static_cast<size_t>(height), 0);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      uint8_t* px = dib.pixels.data() + static_cast<size_t>(y) * dib.stride + static_cast<size_t>(x) * 3;
      px[0] = 160, px[1] = 40, px[2] = 20;  // blue, stored B G R
    }
  return dib;
}

// 50 x 30 mm, measured by run.sh on the page that reaches the file: queue.
TEST_F(WinePrinter, PrintsOneBluePictureOfFiftyByThirtyMillimetres) {
  devices::Printer printer(system_printer(), "", 50, 30, "photo/upload_img.png");
  EXPECT_EQ(printer.printer_name(), "PHOTO");
  devices::Margin margin = printer.get_margin();
  EXPECT_NEAR(margin.left, 3.0, 0.1);
  EXPECT_NEAR(margin.top, 4.0, 0.1);
  printer.print_bitmap(solid_dib(40, 24));
}

// StretchDIBits reports a draw that did nothing as 0, not GDI_ERROR.
TEST_F(WinePrinter, ADrawThatPaintsNothingIsAFailure) {
  auto dc = devices::create_system_dc("DRAFT");
  dc->start_doc("nothing");
  dc->start_page();
  EXPECT_THROW(dc->draw_bitmap(solid_dib(0, 0), 0, 0, 100, 100), devices::PrinterError);
  dc->abort_doc();
}

}  // namespace
