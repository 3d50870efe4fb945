// A picture as a PDF image, for the printer's PDF page. The picture goes in
// as it came where PDF can carry it: a JPEG as its own DCT stream, a PNG's
// image data as a Flate stream with the PNG predictors. Only what PDF cannot
// carry (an interlaced PNG, other formats) is encoded afresh from the pixels.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "devices/picture.h"

namespace devices {

struct PdfImage {
  int width = 0;
  int height = 0;
  int bits = 8;        // per component
  int components = 3;  // per pixel in the data, alpha included
  // The last component is alpha. It is dropped, never blended: the colour
  // space names it a colorant that its tint transform leaves out.
  bool alpha = false;
  bool indexed = false;      // samples index `palette`
  std::string palette;       // RGB triples
  std::string filter;        // "/FlateDecode" or "/DCTDecode"
  bool png_rows = false;     // Flate data whose rows start with PNG filter bytes
  // The stream: `encoded` when made afresh, else the pieces of `data`.
  std::string encoded;
  std::vector<std::string_view> data;
};

// The image of `dib`, a picture decoded from `encoded` (its file's bytes, or
// empty when not known). The image views `encoded`, which must outlive it.
PdfImage pdf_image(const Picture& dib, std::string_view encoded);

// The image made afresh from the pixels: PNG SUB-filtered rows, deflated.
PdfImage pdf_image_from_pixels(const Picture& dib);

}  // namespace devices
