// The formats we take through libgd: BMP, GIF and WebP.
#include <gd.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>

#include "devices/picture_codecs.h"

namespace devices {

namespace {

// libgd prints its warnings to standard error, without a newline; a bad
// picture is reported by our caller instead.
void quiet_gd(int, const char*, va_list) {}

// A null result covers both a failed decode and a format not listed here; decode_with_gd turns
// either into the same PictureError.
gdImagePtr create_from(PictureFormat format, int size, void* data) {
  switch (format) {
    case PictureFormat::bmp:
      return gdImageCreateFromBmpPtr(size, data);
    case PictureFormat::gif:
      return gdImageCreateFromGifPtr(size, data);
    case PictureFormat::webp:
      return gdImageCreateFromWebpPtr(size, data);
    default:
      return nullptr;
  }
}

// Owns the gd image, so it is freed on every way out, including when allocate_picture throws.
struct GdImage {
  gdImagePtr im;
  ~GdImage() {
    if (im) gdImageDestroy(im);
  }
};

}  // namespace

Picture decode_with_gd(std::string_view bytes, PictureFormat format, PixelLayout layout) {
  static std::once_flag quiet;
  std::call_once(quiet, [] { gdSetErrorMethod(quiet_gd); });
  // gd takes the size as an int, so a longer input must be refused before the cast below.
  if (bytes.size() > 0x7fffffff) throw PictureError("picture file is too large");
  GdImage image{create_from(format, static_cast<int>(bytes.size()), const_cast<char*>(bytes.data()))};
  if (!image.im) throw PictureError("picture does not decode");
  int w = gdImageSX(image.im), h = gdImageSY(image.im);
  if (!allowed_picture_size(w, h)) throw PictureError("picture is too large");
  // gd keeps alpha as 0 (opaque) to 127 (transparent).
  bool alpha = false;
  // Stops at the first pixel that is not opaque; one is enough to need a fourth channel in the
  // stored layout.
  for (int y = 0; y < h && !alpha; ++y)
    for (int x = 0; x < w && !alpha; ++x) alpha = gdTrueColorGetAlpha(gdImageGetTrueColorPixel(image.im, x, y)) != 0;
  Picture out;
  allocate_picture(out, w, h, alpha ? 4 : 3, layout);
  for (int y = 0; y < h; ++y) {
    // Each row starts from the stride because dib rows may end in padding, which keeps the zeros
    // from allocate_picture.
    uint8_t* row = out.pixels.data() + y * out.stride;
    for (int x = 0; x < w; ++x) {
      // Looks up palette pixels too, so GIF needs no separate path.
      int c = gdImageGetTrueColorPixel(image.im, x, y);
      uint8_t r = gdTrueColorGetRed(c), g = gdTrueColorGetGreen(c), b = gdTrueColorGetBlue(c);
      if (layout == PixelLayout::dib) {
        *row++ = b, *row++ = g, *row++ = r;
      } else {
        *row++ = r, *row++ = g, *row++ = b;
        if (out.channels == 4) {
          // Doubling maps 0 to 255 and 126 to 3; 127 would give 1, so it is set to 0 explicitly.
          int a = gdTrueColorGetAlpha(c);
          *row++ = static_cast<uint8_t>(a >= 127 ? 0 : 255 - a * 2);
        }
      }
    }
  }
  return out;
}

}  // namespace devices
