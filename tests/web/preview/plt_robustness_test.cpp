// Random cut files and random lines: the preview either answers or fails
// with PltError, never anything worse (run it under the address sanitizer
// build too).
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "web/preview/canvas.h"
#include "web/preview/plt_render.h"
#include "web/preview/plt_tokenizer.h"

namespace {

// Feeds generated input to the plotting functions and to the line drawer. The first test builds
// cut files from plausible commands plus a few edits and accepts either a PNG or a PltError. The
// second draws lines on a small canvas and compares its pixels with an independent formula. Both
// generators start from fixed seeds, so a failing case comes back when the same build runs again.
constexpr int FILE_CASES = 3000;
constexpr int LINE_CASES = 3000;

std::string random_file(std::mt19937_64& rng) {
  // Commands of the kind cut files hold, then a few random edits: inserted
  // or replaced bytes and pieces, deleted characters.
  static const std::string COMMANDS[] = {"PU", "PD", "IN", "SP1", "VS10", "pu", "PA"};
  static const std::string NUMBERS[] = {"0", "7", "-40", "+4000", "120", "8000", "-3", "0", "12\n"};
  static const std::string ODD_NUMBERS[] = {
      "99999999999999999999", "-9223372036854775808", "9223372036854775807", " 12", "1e3", ""};
  static const std::string SEPARATORS[] = {";", ";", ";\n", " ", ","};
  auto any = [&](const auto& list) { return list[std::uniform_int_distribution<size_t>(0, std::size(list) - 1)(rng)]; };
  std::uniform_int_distribution<int> commands(0, 20), pairs(0, 3), edits(0, 3), byte(0, 255);
  std::string file;
  for (int n = commands(rng); n > 0; --n) {
    file += any(COMMANDS);
    // Despite its name, pairs gives the number of single values: a draw of three can append
    // 0,7,-40, with commas between them and none after the last.
    for (int k = pairs(rng); k > 0; --k) file += any(NUMBERS) + (k > 1 ? "," : "");
    file += any(SEPARATORS);
  }
  // An erase can leave the file empty, and size() - 1 would then wrap to a huge upper bound, so
  // the edits stop there.
  for (int n = edits(rng); n > 0 && !file.empty(); --n) {
    size_t at = std::uniform_int_distribution<size_t>(0, file.size() - 1)(rng);
    switch (byte(rng) % 4) {
      case 0:
        file.insert(at, 1, static_cast<char>(byte(rng)));
        break;
      case 1:
        file[at] = static_cast<char>(byte(rng));
        break;
      case 2:
        file.erase(at, 1);
        break;
      default:
        file.insert(at, any(ODD_NUMBERS) + any(SEPARATORS));
        break;
    }
  }
  return file;
}

TEST(PltRobustness, RandomFilesRenderOrFailCleanly) {
  std::mt19937_64 rng(20240601);
  std::uniform_int_distribution<int> size(1, 40);
  int rendered = 0;
  for (int i = 0; i < FILE_CASES; ++i) {
    std::string file = random_file(rng);
    int w = size(rng), h = size(rng);
    try {
      web::Preview p = (i % 2 ? web::plot_card : web::plot_plt)(file, w, h);
      ASSERT_EQ(p.png.compare(0, 8, "\x89PNG\r\n\x1a\n"), 0) << file;
      ++rendered;
    } catch (const web::PltError&) {
    }
  }
  // Without this floor the loop would also pass if every file ended in PltError.
  EXPECT_GT(rendered, FILE_CASES / 10) << "the generator should make many readable files";
}

// The pixel of step i worked out directly with 128-bit arithmetic.
bool reference_has(long long x0, long long y0, long long x1, long long y1, int px, int py) {
  // The differences are taken in long long and widened afterwards, so they must fit there: ends
  // within 2^61 of zero give at most 2^62. The product 2 * i * m then stays within 2^125.
  __int128 dx = x1 - x0, dy = y1 - y0;
  bool swap = (dy < 0 ? -dy : dy) > (dx < 0 ? -dx : dx);
  __int128 a0 = swap ? y0 : x0, b0 = swap ? x0 : y0, da = swap ? dy : dx, db = swap ? dx : dy;
  __int128 a = swap ? py : px, b = swap ? px : py;
  __int128 n = da < 0 ? -da : da, m = db < 0 ? -db : db;
  __int128 i = da < 0 ? a0 - a : a - a0;
  if (i < 0 || i > n) return false;
  // Rounds i * m / n to the nearest step, halves away from the start: from (0, 0) to (4, 2), step
  // 1 gives (4 + 4) / 8 = 1. A single point has n = 0 and must skip the division.
  __int128 q = n == 0 ? 0 : (2 * i * m + n) / (2 * n);
  return b == b0 + (db < 0 ? -q : q);
}

TEST(PltRobustness, LinesMatchTheirDefinitionAtAnyDistance) {
  std::mt19937_64 rng(7);
  const long long SPREADS[] = {12, 1000, 1LL << 40, 1LL << 61};
  constexpr int SIZE = 9;
  for (int k = 0; k < LINE_CASES; ++k) {
    long long spread = SPREADS[k % std::size(SPREADS)];
    std::uniform_int_distribution<long long> coord(-spread, spread), near(-3, SIZE + 3);
    // One end near the canvas half of the time, so that lines cross it.
    long long x0 = k % 2 ? near(rng) : coord(rng), y0 = k % 2 ? near(rng) : coord(rng);
    long long x1 = coord(rng), y1 = coord(rng);
    web::Canvas canvas(SIZE, SIZE);
    web::draw_line(canvas, x0, y0, x1, y1);
    for (int y = 0; y < SIZE; ++y)
      for (int x = 0; x < SIZE; ++x)
        ASSERT_EQ(canvas.is_black(x, y), reference_has(x0, y0, x1, y1, x, y))
            << "line (" << x0 << ", " << y0 << ") to (" << x1 << ", " << y1 << ") at pixel (" << x << ", " << y << ")";
  }
}

}  // namespace
