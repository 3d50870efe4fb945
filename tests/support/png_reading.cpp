/*
 * Decodes a PNG with libpng's simplified API so that tests can look at single pixels. decode_png()
 * first lists the chunk names by walking the raw bytes, then lets libpng expand the picture to
 * RGBA.
 */
#include "png_reading.h"

#include <png.h>

#include <cstring>
#include <stdexcept>

namespace testsupport {

bool DecodedPng::is_black(int x, int y) const {
  const uint8_t* p = pixel(x, y);
  return p[0] == 0 && p[1] == 0 && p[2] == 0 && p[3] == 255;
}

bool DecodedPng::is_white(int x, int y) const {
  const uint8_t* p = pixel(x, y);
  return p[0] == 255 && p[1] == 255 && p[2] == 255 && p[3] == 255;
}

DecodedPng decode_png(const std::string& bytes) {
  if (bytes.size() < 8 || std::memcmp(bytes.data(), "\x89PNG\r\n\x1a\n", 8) != 0) throw std::runtime_error("not a PNG");
  DecodedPng out;
  for (size_t at = 8; at + 8 <= bytes.size();) {
    uint32_t length = static_cast<uint8_t>(bytes[at]) << 24 | static_cast<uint8_t>(bytes[at + 1]) << 16 |
                      static_cast<uint8_t>(bytes[at + 2]) << 8 | static_cast<uint8_t>(bytes[at + 3]);
    // The name is kept whether or not libpng knows the chunk. CRCs are skipped here, not compared.
    out.chunks.push_back(bytes.substr(at + 4, 4));
    at += 12 + static_cast<size_t>(length);
  }

  png_image image;
  std::memset(&image, 0, sizeof image);
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()))
    throw std::runtime_error(std::string("PNG does not decode: ") + image.message);
  out.width = static_cast<int>(image.width);
  out.height = static_cast<int>(image.height);
  // The header's own colour type and depth, before the simplified reader
  // converts anything.
  out.bit_depth = static_cast<uint8_t>(bytes[24]);
  // Signature, chunk length and type, width and height fill bytes 0 to 23, so depth is at 24 and
  // colour type at 25.
  out.color_type = static_cast<uint8_t>(bytes[25]);
  // The format must be set before PNG_IMAGE_SIZE, which computes the buffer from it: four bytes
  // per pixel for RGBA.
  image.format = PNG_FORMAT_RGBA;
  out.rgba.resize(PNG_IMAGE_SIZE(image));
  if (!png_image_finish_read(&image, nullptr, out.rgba.data(), 0, nullptr))
    throw std::runtime_error(std::string("PNG does not decode: ") + image.message);
  return out;
}

}  // namespace testsupport
