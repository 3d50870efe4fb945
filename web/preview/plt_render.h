// The outline preview of a cut file: drawn at 3 pixels per millimetre on a
// canvas of the print size, mirrored left to right, as a PNG.
#pragma once

#include <string>
#include <string_view>

#include "web/preview/canvas.h"

namespace web {

inline constexpr int width_edge = 20;  // mm at the left of the canvas outside the layout box
inline constexpr int const_ratio = 3;  // canvas pixels per millimetre

struct Preview {
  std::string png;
  double width = 0;  // outline size in canvas pixels
  double height = 0;
};

// The drawing alone: the outline centred on the box that starts `edge_mm`
// from the left of the canvas, and its size in canvas pixels.
struct Outline {
  Canvas canvas;
  double width = 0;
  double height = 0;
};
Outline draw_outline(std::string_view data, int print_width, int print_height, int edge_mm);

// The print page's preview. Throws PltError for a file without any point or
// with a coordinate that is not a number.
Preview plot_plt(std::string_view data, int print_width, int print_height);

// The card page's preview: the same outline, centred on the whole canvas.
Preview plot_card(std::string_view data, int print_width, int print_height);

}  // namespace web
