/*
 * Builds pictures in memory from a colour function and turns them into file bytes. PNG goes
 * through the program's own writer and a temporary file, while the other formats share with_gd(),
 * which copies the pixels into a gd image and runs the given encoder. The resulting bytes can be
 * wrapped as a data URL, and png_ppm() reads the resolution back out of a PNG.
 */
#include "pictures.h"

#include <gd.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

#include "temp_folder.h"

namespace testsupport {

namespace {

// Runs a gd writer on a truecolour copy of the picture.
std::string with_gd(const devices::Picture& p, void* (*writer)(gdImagePtr, int*)) {
  gdImagePtr im = gdImageCreateTrueColor(p.width, p.height);
  for (int y = 0; y < p.height; ++y)
    for (int x = 0; x < p.width; ++x) {
      // Rows start `stride` bytes apart, which may exceed width * channels. Only the first three
      // channels are read, so alpha is lost here and a picture needs at least three.
      const uint8_t* px = p.pixels.data() + y * p.stride + x * p.channels;
      gdImageSetPixel(im, x, y, gdTrueColor(px[0], px[1], px[2]));
    }
  int size = 0;
  void* data = writer(im, &size);
  gdImageDestroy(im);
  if (!data) throw std::runtime_error("gd could not write the picture");
  // The buffer belongs to gd, so the bytes are copied out before gdFree releases it. The explicit
  // size matters because the data holds zero bytes.
  std::string bytes(static_cast<const char*>(data), size);
  gdFree(data);
  return bytes;
}

}  // namespace

devices::Picture make_picture(int width, int height, const std::function<Rgba(int, int)>& colour) {
  devices::Picture p;
  p.width = width;
  p.height = height;
  p.channels = 4;
  p.stride = static_cast<size_t>(width) * 4;
  // Four bytes per pixel without row padding: 10 x 3 pixels give a stride of 40 and 120 bytes.
  p.pixels.resize(p.stride * height);
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      Rgba c = colour(x, y);
      uint8_t* px = p.pixels.data() + y * p.stride + x * 4;
      px[0] = c.r, px[1] = c.g, px[2] = c.b, px[3] = c.a;
    }
  return p;
}

std::string read_bytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot read " + file.string());
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string png_bytes(const devices::Picture& p) {
  TempFolder folder("corvanta-png");
  devices::write_png(p, folder / "p.png", std::nullopt);
  return read_bytes(folder / "p.png");
}

std::string jpeg_bytes(const devices::Picture& p) {
  return with_gd(p, [](gdImagePtr im, int* size) { return gdImageJpegPtr(im, size, 95); });
}

std::string bmp_bytes(const devices::Picture& p) {
  return with_gd(p, [](gdImagePtr im, int* size) { return gdImageBmpPtr(im, size, 0); });
}

std::string gif_bytes(const devices::Picture& p) {
  return with_gd(p, [](gdImagePtr im, int* size) { return gdImageGifPtr(im, size); });
}

std::string webp_bytes(const devices::Picture& p) {
  return with_gd(p, [](gdImagePtr im, int* size) { return gdImageWebpPtrEx(im, size, gdWebpLossless); });
}

std::string tiff_bytes(const devices::Picture& p) {
  return with_gd(p, [](gdImagePtr im, int* size) { return gdImageTiffPtr(im, size); });
}

std::string base64(const std::string& bytes) {
  static const char* A = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  size_t i = 0;
  // Three bytes become four 6-bit indexes. Writing the test as i + 2 < size avoids the unsigned
  // wrap that size - 2 would have on short input.
  for (; i + 2 < bytes.size(); i += 3) {
    unsigned v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8 | uint8_t(bytes[i + 2]);
    out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], A[v & 63]};
  }
  // One or two bytes left over are padded to four characters: "M" gives "TQ==" and "Ma" gives
  // "TWE=". Empty input gives an empty string.
  if (bytes.size() - i == 1) {
    unsigned v = uint8_t(bytes[i]) << 16;
    out += {A[v >> 18], A[(v >> 12) & 63], '=', '='};
  } else if (bytes.size() - i == 2) {
    unsigned v = uint8_t(bytes[i]) << 16 | uint8_t(bytes[i + 1]) << 8;
    out += {A[v >> 18], A[(v >> 12) & 63], A[(v >> 6) & 63], '='};
  }
  return out;
}

std::string data_url(const std::string& bytes, const std::string& media_type) {
  return "data:" + media_type + ";base64," + base64(bytes);
}

// Walks the chunks from byte 8, just after the signature, which is not checked.
long long png_ppm(const std::string& png) {
  auto be32 = [&](size_t at) {
    return static_cast<long long>(uint8_t(png[at])) << 24 | uint8_t(png[at + 1]) << 16 | uint8_t(png[at + 2]) << 8 |
           uint8_t(png[at + 3]);
  };
  for (size_t at = 8; at + 12 <= png.size();) {
    long long length = be32(at);
    // The data starts at +8 with x and y, four bytes each, so the unit is at +16. Only unit 1, the
    // metre, counts; otherwise the search goes on and ends at -1.
    if (png.compare(at + 4, 4, "pHYs") == 0 && png[at + 16] == 1) return be32(at + 8);
    // Length, type and CRC take 4 bytes each, hence 12 on top of the data.
    at += 12 + length;
  }
  return -1;
}

}  // namespace testsupport
