// A canvas as a PNG of opaque 8-bit RGBA, through the devices' PNG writer.
#pragma once

#include <string>

#include "devices/picture.h"
#include "web/preview/canvas.h"

namespace web {

using devices::PngOptions;

// What the previews use: line art on white is long runs of one colour, which
// run-length matching (distance 1) packs at a fraction of the time of full
// match search, and unfiltered rows keep those runs intact; libpng's
// adaptive filter choice costs twice the time for the same size.
PngOptions preview_png_options();

std::string encode_png(const Canvas& canvas, const PngOptions& options = preview_png_options());

}  // namespace web
