#include "web/preview/plt_render.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "web/preview/canvas.h"
#include "web/preview/canvas_png.h"
#include "web/preview/plt_tokenizer.h"

namespace web {

namespace {

// Canvas coordinates stay far inside what a long long holds, whatever the
// file says; draw_line clips them.
constexpr double COORDINATE_LIMIT = 4e18;

// (v − min) × 3 / 40 as the exact quotient of whole numbers would round:
// the product is exact in a double below 2^53.
double scaled(uint64_t span) {
  constexpr uint64_t EXACT = (uint64_t{1} << 53) / const_ratio;
  double product = span < EXACT ? static_cast<double>(span * const_ratio) : static_cast<double>(span) * const_ratio;
  return product / PLOTTER_UNITS_PER_MM;
}

long long truncate(double v) {
  return static_cast<long long>(std::clamp(v, -COORDINATE_LIMIT, COORDINATE_LIMIT));
}

}  // namespace

Outline draw_outline(std::string_view data, int print_width, int print_height, int edge) {
  std::vector<PlotPoint> points = read_points(data);
  if (points.empty()) throw PltError("cut file has no point");

  long long min_x = points[0].x, max_x = min_x, min_y = points[0].y, max_y = min_y;
  for (const PlotPoint& p : points) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  // Spans as unsigned differences: exact even when y runs over the whole range.
  auto span = [](long long lo, long long hi) { return static_cast<uint64_t>(hi) - static_cast<uint64_t>(lo); };
  double w = static_cast<double>(span(min_x, max_x)) / PLOTTER_UNITS_PER_MM;
  double h = static_cast<double>(span(min_y, max_y)) / PLOTTER_UNITS_PER_MM;
  double offset_x = (static_cast<double>(print_width - edge) - w) * const_ratio / 2;
  double offset_y = (static_cast<double>(print_height) - h) * const_ratio / 2;

  const int canvas_width = print_width * const_ratio;
  Canvas canvas(canvas_width, print_height * const_ratio);
  draw_frame(canvas);

  // Mirrored: a point at px 0 lands one column right of the canvas.
  auto position = [&](const PlotPoint& p) {
    long long px = truncate(scaled(span(min_x, p.x)) + offset_x);
    long long py = truncate(scaled(span(min_y, p.y)) + offset_y);
    return std::pair<long long, long long>{canvas_width - px, py};
  };
  auto pen = position(points[0]);
  for (const PlotPoint& p : points) {
    auto to = position(p);
    if (p.z == 1) draw_line(canvas, pen.first, pen.second, to.first, to.second);
    pen = to;
  }
  return {std::move(canvas), w * const_ratio, h * const_ratio};
}

namespace {

Preview render(std::string_view data, int print_width, int print_height, int edge) {
  Outline outline = draw_outline(data, print_width, print_height, edge);
  return {encode_png(outline.canvas), outline.width, outline.height};
}

}  // namespace

Preview plot_plt(std::string_view data, int print_width, int print_height) {
  return render(data, print_width, print_height, width_edge);
}

// A card is printed whole, without the print page's layout edge on the left,
// so its outline is centred on the whole canvas; otherwise it is drawn as
// plot_plt draws it.
Preview plot_card(std::string_view data, int print_width, int print_height) {
  return render(data, print_width, print_height, 0);
}

}  // namespace web
