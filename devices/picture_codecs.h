// The decoders behind decode_picture, one file per library.
#pragma once

#include <string_view>

#include "devices/picture.h"

namespace devices {

// Sets the size and layout and allocates the pixels (zeroed); refuses empty
// and oversized pictures.
void allocate_picture(Picture& p, int width, int height, int channels, PixelLayout layout);

Picture decode_png(std::string_view bytes, PixelLayout layout);   // libpng
Picture decode_jpeg(std::string_view bytes, PixelLayout layout);  // libjpeg-turbo
// BMP, GIF, WebP and TIFF through libgd.
Picture decode_with_gd(std::string_view bytes, PictureFormat format, PixelLayout layout);

}  // namespace devices
