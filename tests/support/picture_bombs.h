// Picture bombs: small files whose headers claim an enormous size. Each is
// a well-formed start of its format, so that a decoder that trusts the header
// goes on to allocate (and for some, to fill) the whole picture.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace testsupport {

struct PictureBomb {
  std::string name;
  std::string bytes;
  long long pixels;  // what the header claims
};

// One or more of each format we decode: GIF, WebP (lossy, lossless and
// extended), BMP (RLE), PNG, JPEG (baseline and progressive) and TIFF.
std::vector<PictureBomb> picture_bombs();

// Pictures within the pixel limit that cost a decoder far more work than
// their size suggests: a progressive JPEG with thousands of empty scans, a
// lossless WebP of one colour in a few bytes, a white deflate TIFF of 60
// million pixels in a few hundred kilobytes.
std::vector<PictureBomb> work_bombs();

// An RGB TIFF of deflate strips, `rows_per_strip` rows each. White, it
// deflates about a thousand to one; otherwise each strip repeats a block of
// noise, which keeps it within a few dozen pixels a byte.
std::string deflate_tiff(uint32_t width, uint32_t height, uint32_t rows_per_strip, bool white);

// A complete PNG of width x height black pixels: a few hundred kilobytes of
// deflate that inflate to the whole picture.
std::string black_png(int width, int height);

}  // namespace testsupport
