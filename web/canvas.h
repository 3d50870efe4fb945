// An opaque RGBA picture with the little drawing the previews need: a
// framed white canvas and black lines one pixel wide, clipped at the edge.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace web {

struct Canvas {
  int width = 0;
  int height = 0;
  std::vector<uint8_t> rgba;  // rows top to bottom, 4 bytes a pixel

  // Opaque white.
  Canvas(int width_, int height_);
  const uint8_t* row(int y) const { return rgba.data() + static_cast<size_t>(y) * width * 4; }
  bool is_black(int x, int y) const { return row(y)[static_cast<size_t>(x) * 4] == 0; }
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
