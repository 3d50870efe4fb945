// Pictures for tests: made in memory in the formats the pages may send.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "devices/picture.h"

namespace testsupport {

struct Rgba {
  uint8_t r, g, b, a;
};

// A stored picture with alpha whose pixel (x, y) is colour(x, y).
devices::Picture make_picture(int width, int height, const std::function<Rgba(int, int)>& colour);

// The picture as file bytes: PNG keeps the alpha; JPEG (quality 95), BMP,
// GIF, WebP (lossless) and TIFF drop it.
std::string png_bytes(const devices::Picture& p);
std::string jpeg_bytes(const devices::Picture& p);
std::string bmp_bytes(const devices::Picture& p);
std::string gif_bytes(const devices::Picture& p);
std::string webp_bytes(const devices::Picture& p);
std::string tiff_bytes(const devices::Picture& p);

std::string base64(const std::string& bytes);
std::string data_url(const std::string& bytes, const std::string& media_type = "image/png");

// The pHYs of a PNG as pixels per metre on x, or -1 when it has none.
long long png_ppm(const std::string& png);
std::string read_bytes(const std::filesystem::path& file);

}  // namespace testsupport
