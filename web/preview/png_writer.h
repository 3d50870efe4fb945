// PNG of a canvas as opaque 8-bit RGBA, written with libpng so that nothing
// but the picture goes in (no resolution chunk).
#pragma once

#include <string>

#include "web/preview/canvas.h"

namespace web {

struct PngOptions {
  int level;     // zlib level
  int strategy;  // zlib strategy
  int filters;   // PNG_FILTER_* bits
};

// What the previews use: line art on white is long runs of one colour, which
// run-length matching (distance 1) packs at a fraction of the time of full
// match search, and unfiltered rows keep those runs intact; libpng's
// adaptive filter choice costs twice the time for the same size.
PngOptions preview_png_options();

std::string encode_png(const Canvas& canvas, const PngOptions& options = preview_png_options());

}  // namespace web
