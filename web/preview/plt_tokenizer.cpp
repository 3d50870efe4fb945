#include "web/preview/plt_tokenizer.h"

#include <limits>
#include <string>

namespace web {

namespace {

bool is_digit(char c) {
  return c >= '0' && c <= '9';
}
bool is_blank(char c) {
  return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// A decimal whole number with blanks around it and an optional sign.
long long read_number(std::string_view piece) {
  size_t b = 0, e = piece.size();
  while (b < e && is_blank(piece[b])) ++b;
  while (e > b && is_blank(piece[e - 1])) --e;
  bool negative = false;
  if (b < e && (piece[b] == '+' || piece[b] == '-')) negative = piece[b++] == '-';
  if (b == e) throw PltError("cut file has an empty coordinate");
  // Accumulate negatively so that the most negative value fits as well.
  constexpr long long MIN = std::numeric_limits<long long>::min();
  long long value = 0;
  for (size_t i = b; i < e; ++i) {
    if (!is_digit(piece[i])) throw PltError("cut file has a coordinate that is not a number");
    int d = piece[i] - '0';
    if (value < (MIN + d) / 10) throw PltError("cut file has a coordinate out of range");
    value = value * 10 - d;
  }
  if (!negative) {
    if (value == MIN) throw PltError("cut file has a coordinate out of range");
    value = -value;
  }
  return value;
}

}  // namespace

std::optional<PlotPoint> proc_line(std::string_view line) {
  if (line.empty()) return std::nullopt;
  size_t start = 0;
  bool pen_up = false;
  while (start < line.size() && !is_digit(line[start])) {
    if (line[start] == 'U') pen_up = true;
    ++start;
  }
  if (start == line.size()) return std::nullopt;
  std::string_view rest = line.substr(start);
  size_t comma = rest.find(',');
  if (comma == std::string_view::npos || rest.find(',', comma + 1) != std::string_view::npos) return std::nullopt;
  PlotPoint p;
  p.x = read_number(rest.substr(0, comma));
  p.y = read_number(rest.substr(comma + 1));
  p.z = pen_up ? 0 : 1;
  return p;
}

std::vector<PlotPoint> read_points(std::string_view data) {
  std::vector<PlotPoint> points;
  size_t begin = 0;  // `line` is data[begin, i)
  int comma = 0;
  auto pass_on = [&](size_t end) {
    if (auto p = proc_line(data.substr(begin, end - begin))) points.push_back(*p);
    comma = 0;
  };
  for (size_t i = 0; i < data.size(); ++i) {
    char c = data[i];
    if (c == ';') {
      pass_on(i);
      begin = i + 1;
    } else if ((c == ',' || c == ' ') && ++comma == 2) {
      // The piece keeps the separator that closed it.
      pass_on(i + 1);
      begin = i + 1;
    }
  }
  // Text after the last closed piece is dropped.
  return points;
}

}  // namespace web
