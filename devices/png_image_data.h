// A PNG's image data: every row SUB-filtered, deflated at zlib's fastest
// run-length setting into one zlib stream, and cut into IDAT chunks.
#pragma once

#include <functional>
#include <string_view>

#include "devices/picture.h"

namespace devices {

// Hands the IDAT chunks of `picture` (stored or dib, 3 or 4 channels), whole
// chunks in order, to `put`. Strips of rows are deflated on several cores
// at once, each ending on a byte boundary (a sync flush), so that the
// strips joined are the one stream a single deflate would make, give or
// take a few bytes; a run-length deflate looks back one pixel only, so
// nothing is lost at the joins. Exceptions from `put` pass through.
void write_png_image_data(const Picture& picture, const std::function<void(std::string_view)>& put);

}  // namespace devices
