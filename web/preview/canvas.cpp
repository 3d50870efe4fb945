#include "web/preview/canvas.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace web {

namespace {

// Ends are kept within ±2^61 so that every step below fits in 64 bits; a
// preview's coordinates never come near (a whole long long of plotter units
// is about 2^60 pixels).
constexpr long long END_LIMIT = 1LL << 61;

void set_black(Canvas& c, long long x, long long y) {
  c.set_black(static_cast<int>(x), static_cast<int>(y));
}

// floor((2·i·m + n) / 2n) and its remainder, for i, m ≤ n ≤ 2^62: the
// product needs 128 bits, worked out by halves (once per line).
struct QuotientRemainder {
  uint64_t q, r;
};
QuotientRemainder first_step(uint64_t i, uint64_t m, uint64_t n) {
  const uint64_t MASK = 0xffffffffu;
  uint64_t a_hi = i >> 32, a_lo = i & MASK, b_hi = m >> 32, b_lo = m & MASK;
  uint64_t lo_lo = a_lo * b_lo, hi_lo = a_hi * b_lo, lo_hi = a_lo * b_hi, hi_hi = a_hi * b_hi;
  uint64_t cross = (lo_lo >> 32) + (hi_lo & MASK) + lo_hi;
  uint64_t hi = hi_hi + (hi_lo >> 32) + (cross >> 32);
  uint64_t lo = (cross << 32) | (lo_lo & MASK);
  // × 2, + n
  hi = (hi << 1) | (lo >> 63);
  lo <<= 1;
  uint64_t sum = lo + n;
  hi += sum < lo;
  lo = sum;
  uint64_t d = 2 * n, q = 0, r = 0;
  for (int bit = 127; bit >= 0; --bit) {
    r = (r << 1) | (((bit >= 64 ? hi >> (bit - 64) : lo >> bit)) & 1);
    q <<= 1;
    if (r >= d) {
      r -= d;
      q |= 1;
    }
  }
  return {q, r};
}

}  // namespace

Canvas::Canvas(int width_, int height_)
    : width(width_),
      height(height_),
      words_per_row((static_cast<size_t>(width_) + 63) / 64),
      bits(words_per_row * static_cast<size_t>(height_), 0) {}

void draw_frame(Canvas& c) {
  if (c.width <= 0 || c.height <= 0) return;
  for (int x = 0; x < c.width; ++x) {
    set_black(c, x, 0);
    set_black(c, x, c.height - 1);
  }
  for (int y = 0; y < c.height; ++y) {
    set_black(c, 0, y);
    set_black(c, c.width - 1, y);
  }
}

void draw_line(Canvas& c, long long x0, long long y0, long long x1, long long y1) {
  x0 = std::clamp(x0, -END_LIMIT, END_LIMIT), y0 = std::clamp(y0, -END_LIMIT, END_LIMIT);
  x1 = std::clamp(x1, -END_LIMIT, END_LIMIT), y1 = std::clamp(y1, -END_LIMIT, END_LIMIT);
  // Walk the longer axis ("a"); "b" is the other.
  long long dx = x1 - x0, dy = y1 - y0;
  bool swap = std::llabs(dy) > std::llabs(dx);
  long long a0 = swap ? y0 : x0, b0 = swap ? x0 : y0;
  long long da = swap ? dy : dx, db = swap ? dx : dy;
  long long a_size = swap ? c.height : c.width, b_size = swap ? c.width : c.height;
  uint64_t n = static_cast<uint64_t>(std::llabs(da)), m = static_cast<uint64_t>(std::llabs(db));
  int sa = da < 0 ? -1 : 1, sb = db < 0 ? -1 : 1;
  // Only the steps whose a lies on the canvas: far ends cost nothing.
  long long lo = std::max(sa > 0 ? -a0 : a0 - (a_size - 1), 0LL);
  long long hi = std::min(sa > 0 ? a_size - 1 - a0 : a0, static_cast<long long>(n));
  if (lo > hi) return;
  if (n == 0) {
    if (b0 >= 0 && b0 < b_size) swap ? set_black(c, b0, a0) : set_black(c, a0, b0);
    return;
  }
  // Step i has b = b0 + sb·floor((2·i·m + n) / 2n): the nearest to the line,
  // a tie going towards the end. The quotient is carried from step to step.
  QuotientRemainder qr = first_step(static_cast<uint64_t>(lo), m, n);
  for (long long i = lo; i <= hi; ++i) {
    long long b = b0 + sb * static_cast<long long>(qr.q);
    if (b >= 0 && b < b_size) {
      long long a = a0 + sa * i;
      swap ? set_black(c, b, a) : set_black(c, a, b);
    }
    qr.r += 2 * m;
    if (qr.r >= 2 * n) {
      qr.r -= 2 * n;
      ++qr.q;
    }
  }
}

}  // namespace web
