// A two-colour picture (white, with black lines one pixel wide), kept as one
// bit per pixel: a 3000 × 3000 canvas is 1.1 MB instead of 36 MB of RGBA,
// which is what a fresh allocation per request costs most. It is written out
// as opaque RGBA (canvas_png.h).
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace web {

struct Canvas {
  int width = 0;
  int height = 0;
  size_t words_per_row = 0;
  std::vector<uint64_t> bits;  // rows top to bottom; a set bit is black

  // All white.
  Canvas(int width_, int height_);
  const uint64_t* row(int y) const { return bits.data() + static_cast<size_t>(y) * words_per_row; }
  bool is_black(int x, int y) const { return (row(y)[x / 64] >> (x % 64)) & 1; }
  void set_black(int x, int y) { bits[static_cast<size_t>(y) * words_per_row + x / 64] |= uint64_t{1} << (x % 64); }
};

// A black outline one pixel wide around the whole canvas.
void draw_frame(Canvas& canvas);

// A black line from (x0, y0) to (x1, y1), both ends included, one pixel
// wide: along the longer axis one pixel per step, the other coordinate the
// nearest to the ideal line (a tie goes to the side of the end point).
// Pixels outside the canvas are left out; ends may lie far outside, at no
// cost.
void draw_line(Canvas& canvas, long long x0, long long y0, long long x1, long long y1);

}  // namespace web
