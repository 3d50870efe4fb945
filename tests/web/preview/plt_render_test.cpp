/*
 * Renders small plotter programs to PNG, decodes the result and compares it pixel by pixel with a
 * rule for which pixels are black. The expected positions follow from 40 plotter units to the
 * millimetre and 3 pixels to the millimetre, plus an offset that centres the drawing. The reported
 * width and height measure the drawing, while the PNG takes its size from the film. The last test
 * skips PNG and checks draw_line directly on a small canvas.
 */
#include "web/preview/plt_render.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "../support/png_reading.h"
#include "web/preview/canvas.h"
#include "web/http/json_writer.h"
#include "web/preview/plt_tokenizer.h"

namespace {

using testsupport::decode_png;
using testsupport::DecodedPng;

// The outline of a 100 × 200 mm film.
constexpr const char* RECTANGLE = "IN;PU0,0;PD4000,0;PD4000,8000;PD0,8000;PD0,0;";

// Every pixel black that `expect_black` says, every other one white.
void expect_pixels(const DecodedPng& png, const std::function<bool(int, int)>& expect_black) {
  int wrong = 0;
  for (int y = 0; y < png.height; ++y)
    for (int x = 0; x < png.width; ++x) {
      bool black = expect_black(x, y);
      if (black ? png.is_black(x, y) : png.is_white(x, y)) continue;
      // Only the first five wrong pixels are listed, since a shifted drawing could produce
      // thousands; the total is still checked below.
      if (++wrong <= 5) ADD_FAILURE() << "pixel (" << x << ", " << y << ") should be " << (black ? "black" : "white");
    }
  EXPECT_EQ(wrong, 0) << "pixels differ";
}

// The frame is one pixel wide and lies on the outermost pixels, so it covers whatever the drawing
// puts there.
bool on_frame(const DecodedPng& png, int x, int y) {
  return x == 0 || y == 0 || x == png.width - 1 || y == png.height - 1;
}

TEST(PlotPlt, WorkedExample) {
  web::Preview p = web::plot_plt(RECTANGLE, 100, 200);
  // 4000 units / 40 × 3 = 300 and 8000 / 40 × 3 = 600. Compared as JSON text, so the trailing ".0"
  // is part of what is checked.
  EXPECT_EQ(web::to_json({{"width", p.width}, {"height", p.height}}), R"({"width": 300.0, "height": 600.0})");
  DecodedPng png = decode_png(p.png);
  ASSERT_EQ(png.width, 300);
  ASSERT_EQ(png.height, 600);
  EXPECT_EQ(png.color_type, 6);
  EXPECT_EQ(png.bit_depth, 8);
  EXPECT_EQ(png.chunks.front(), "IHDR");
  EXPECT_EQ(png.chunks.back(), "IEND");
  for (const auto& chunk : png.chunks) EXPECT_TRUE(chunk == "IHDR" || chunk == "IDAT" || chunk == "IEND") << chunk;
  // offset_x = −30: the outline runs from canvas x 30 to 330, clipped at
  // 299, and from y 0 to 600, clipped at 599, so only its left side shows.
  expect_pixels(png, [&](int x, int y) { return on_frame(png, x, y) || x == 30; });
}

TEST(PlotPlt, MirrorsAndCentresOnTheLayoutBox) {
  // A 10 mm stroke: centred on the box 20 mm from the left (offset_x 105),
  // then mirrored: plotter x 0 lands at canvas x 300 − 105.
  DecodedPng png = decode_png(web::plot_plt("PU0,0;PD400,0;", 100, 200).png);
  // The box is 100 − 20 = 80 mm wide, so offset_x = (80 − 10)·3/2 = 105. The 30 pixel stroke runs
  // from 300 − 105 = 195 down to 165. With no height, it sits at y = 200·3/2 = 300.
  expect_pixels(png, [&](int x, int y) { return on_frame(png, x, y) || (y == 300 && x >= 165 && x <= 195); });
}

TEST(PlotPlt, PlotterYGrowsDownwards) {
  // A 2 mm stroke down the plotter's y; a pen-down first point is a line of
  // length zero from itself.
  DecodedPng png = decode_png(web::plot_plt("PD0,0;PD0,80;", 30, 10).png);
  // offset_x = (10 − 0)·3/2 = 15 → canvas x 90 − 15; offset_y = (10 − 2)·3/2 = 12.
  expect_pixels(png, [&](int x, int y) { return on_frame(png, x, y) || (x == 75 && y >= 12 && y <= 18); });
  // A single point has no extent, so both offsets are 10·3/2 = 15; mirrored on the 90 pixel
  // canvas, x becomes 75.
  DecodedPng dot = decode_png(web::plot_plt("PD0,0;", 30, 10).png);
  expect_pixels(dot, [&](int x, int y) { return on_frame(dot, x, y) || (x == 75 && y == 15); });
}

TEST(PlotPlt, PenUpOnlyDrawsTheFrameButStillSizes) {
  // Pen-up moves count towards the extent, although they leave no ink.
  web::Preview p = web::plot_plt("PU0,0;PU4000,8000;", 100, 200);
  EXPECT_EQ(p.width, 300.0);
  EXPECT_EQ(p.height, 600.0);
  DecodedPng png = decode_png(p.png);
  expect_pixels(png, [&](int x, int y) { return on_frame(png, x, y); });
}

TEST(PlotPlt, SizeIsDividedFirstThenMultiplied) {
  web::Preview p = web::plot_plt("PU0,0;PD1,0;", 10, 10);
  // In doubles 1 / 40 × 3 gives this last digit, whereas 1 × 3 / 40 would print 0.075. Reordering
  // the arithmetic changes the reported size.
  EXPECT_EQ(web::format_double(p.width), "0.07500000000000001");
  EXPECT_EQ(web::format_double(p.height), "0.0");
}

TEST(PlotPlt, FailsWithoutPoints) {
  EXPECT_THROW(web::plot_plt("IN;SP1;", 100, 200), web::PltError);
  // Line feeds do not stand in for semicolons, and in the next case a blank after PD keeps its
  // coordinates from counting, so neither program yields a point.
  EXPECT_THROW(web::plot_plt("PU0,0\nPD40,40\n", 100, 200), web::PltError);
  EXPECT_THROW(web::plot_plt("PD 100,200;", 100, 200), web::PltError);
}

TEST(PlotPlt, SurvivesCoordinatesAtTheEndsOfTheRange) {
  // The y extent is 2^64 − 1, which does not fit a signed 64-bit integer and would wrap to −1 if
  // subtracted there. The bounds below catch such a wrapped size.
  web::Preview p = web::plot_plt("PU0,-9223372036854775808;PD9223372036854775807,9223372036854775807;", 10, 10);
  EXPECT_GT(p.width, 1e17);
  EXPECT_GT(p.height, 1e17);
  // Drawing must also cope: the line's ends lie far outside a 30 × 30 pixel canvas.
  EXPECT_NO_THROW(decode_png(p.png));
}

// Here the full 100 mm counts, without the 20 mm taken off for the layout box, so the stroke that
// plot_plt puts at 165 to 195 lands at 135 to 165.
TEST(PlotCard, CentresOnTheWholeCanvas) {
  web::Preview p = web::plot_card("PU0,0;PD400,0;", 100, 200);
  EXPECT_EQ(p.width, 30.0);
  DecodedPng png = decode_png(p.png);
  // offset_x = (100 − 10)·3/2 = 135.
  expect_pixels(png, [&](int x, int y) { return on_frame(png, x, y) || (y == 300 && x >= 135 && x <= 165); });
}

// The longer axis advances one pixel per step and the other is rounded. From (0, 0) to (4, 2), x =
// 1 gives y = 0.5, which goes to 1; drawn backwards, the same tie goes to 0. Swapping the ends can
// therefore change the pixels.
TEST(DrawLine, OnePixelPerStepNearestToTheLine) {
  const struct {
    long long x0, y0, x1, y1;
    std::vector<std::pair<int, int>> pixels;
  } cases[] = {
      {2, 2, 2, 2, {{2, 2}}},
      {1, 1, 4, 1, {{1, 1}, {2, 1}, {3, 1}, {4, 1}}},
      {0, 0, 4, 2, {{0, 0}, {1, 1}, {2, 1}, {3, 2}, {4, 2}}},  // ties go towards the end
      {4, 2, 0, 0, {{4, 2}, {3, 1}, {2, 1}, {1, 0}, {0, 0}}},
      {1, 0, 2, 5, {{1, 0}, {1, 1}, {1, 2}, {2, 3}, {2, 4}, {2, 5}}},
      // Clipped: ends outside, far outside, and beyond the exact range.
      {-3, 6, 9, 6, {{0, 6}, {1, 6}, {2, 6}, {3, 6}, {4, 6}, {5, 6}, {6, 6}, {7, 6}}},
      {-1000000000000000000LL,
       7,
       1000000000000000000LL,
       7,
       {{0, 7}, {1, 7}, {2, 7}, {3, 7}, {4, 7}, {5, 7}, {6, 7}, {7, 7}}},
      {-(1LL << 40),
       -(1LL << 40),
       1LL << 40,
       1LL << 40,
       {{0, 0}, {1, 1}, {2, 2}, {3, 3}, {4, 4}, {5, 5}, {6, 6}, {7, 7}}},
      {-5, -5, -1, 20, {}},
      {8, 0, 100, 0, {}},
  };
  for (const auto& c : cases) {
    // Valid coordinates are 0 to 7, so a line starting at x = 8 and running right must leave
    // nothing.
    web::Canvas canvas(8, 8);
    web::draw_line(canvas, c.x0, c.y0, c.x1, c.y1);
    std::vector<std::pair<int, int>> got;
    for (int y = 0; y < 8; ++y)
      for (int x = 0; x < 8; ++x)
        if (canvas.is_black(x, y)) got.push_back({x, y});
    auto want = c.pixels;
    // The table lists pixels in drawing order, but the scan above collects them row by row;
    // sorting by y, then x, makes the two comparable.
    std::sort(want.begin(), want.end(),
              [](auto a, auto b) { return std::pair(a.second, a.first) < std::pair(b.second, b.first); });
    EXPECT_EQ(got, want) << "line (" << c.x0 << ", " << c.y0 << ") to (" << c.x1 << ", " << c.y1 << ")";
  }
}

}  // namespace
