// The decoders behind decode_picture, one file per library.
#pragma once

#include <cstdio>
#include <string_view>

#include "devices/picture.h"

namespace devices {

// Sets the size and layout and allocates the pixels (zeroed); refuses empty
// and oversized pictures.
void allocate_picture(Picture& p, int width, int height, int channels, PixelLayout layout);

// A picture's bytes in memory, or an open file that the decoder reads as it
// goes (a big PNG file need not be held whole next to its pixels).
struct PictureSource {
  std::string_view bytes;
  FILE* file = nullptr;
  DecodeClock::time_point deadline = DecodeClock::time_point::max();
};

Picture decode_png(const PictureSource& source, PixelLayout layout);   // libpng
Picture decode_jpeg(const PictureSource& source, PixelLayout layout);  // libjpeg-turbo
Picture decode_tiff(const PictureSource& source, PixelLayout layout);  // libtiff, from bytes
// BMP, GIF and WebP through libgd.
Picture decode_with_gd(std::string_view bytes, PictureFormat format, PixelLayout layout);

}  // namespace devices
