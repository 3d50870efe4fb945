// PNG of an RGBA canvas, written with libpng so that nothing but the
// picture goes in (no resolution chunk).
#pragma once

#include <string>

#include "web/canvas.h"

namespace web {

struct PngOptions {
  int level;     // zlib level
  int strategy;  // zlib strategy
  int filters;   // PNG_FILTER_* bits
};

// What the previews use: line art on white compresses to almost nothing once
// every row is filtered against the one above, and the adaptive filter
// choice would cost more time than the bytes it saves.
PngOptions preview_png_options();

std::string encode_png(const Canvas& canvas, const PngOptions& options = preview_png_options());

}  // namespace web
