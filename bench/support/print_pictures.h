// The pictures of the print benchmarks, made alike in every run.
#pragma once

#include <string>

namespace bench {

// A phone page's picture: 1800 x 3000 PNG with alpha.
std::string phone_png();
// A camera's picture: 4000 x 3000 JPEG at quality 90.
std::string camera_jpeg();

}  // namespace bench
