// Pen positions out of a cut file: a small subset of HP-GL read the way the
// cutting shop's files have always been read, quirks included (a command
// with several pairs keeps only its last, pen-down; a blank separates).
#pragma once

#include <optional>
#include <stdexcept>
#include <string_view>
#include <vector>

namespace web {

inline constexpr int PLOTTER_UNITS_PER_MM = 40;

struct PlotPoint {
  long long x = 0;  // plotter units
  long long y = 0;
  int z = 1;  // 1 pen down, 0 pen up
  bool operator==(const PlotPoint&) const = default;
};

// A coordinate that is not a whole number fails the whole preview.
struct PltError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// One command (or the piece of one cut at its second separator): nothing for
// an empty piece, one without digits or one without exactly two numbers;
// throws PltError when one of the two is not a number.
std::optional<PlotPoint> proc_line(std::string_view line);

// Every point of a cut file, in file order.
std::vector<PlotPoint> read_points(std::string_view data);

}  // namespace web
