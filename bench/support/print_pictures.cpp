#include "bench/support/print_pictures.h"

#include <gd.h>

#include <random>

namespace bench {

// A phone page's picture: flat colour, a gradient band and a photo-like
// noisy region, with alpha, compressed as a browser's canvas export would.
std::string phone_png() {
  constexpr int W = 1800, H = 3000;
  gdImagePtr im = gdImageCreateTrueColor(W, H);
  gdImageAlphaBlending(im, 0);
  gdImageSaveAlpha(im, 1);
  std::mt19937 rng(7);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x) {
      int c;
      if (y < 600)
        c = gdTrueColorAlpha(240, 240, 245, 0);
      else if (y < 1200)
        c = gdTrueColorAlpha(x * 255 / W, y % 256, 128, 0);
      else if (x < 150 || x > W - 150)
        c = gdTrueColorAlpha(0, 0, 0, 127);
      else
        c = gdTrueColorAlpha((x / 7 + rng() % 24) & 255, (y / 11 + rng() % 24) & 255, (x + y) / 30 & 255, 0);
      gdImageSetPixel(im, x, y, c);
    }
  int size = 0;
  void* data = gdImagePngPtr(im, &size);
  std::string bytes(static_cast<char*>(data), size);
  gdFree(data);
  gdImageDestroy(im);
  return bytes;
}

// A camera's picture: a noisy gradient at quality 90.
std::string camera_jpeg() {
  constexpr int W = 4000, H = 3000;
  gdImagePtr im = gdImageCreateTrueColor(W, H);
  std::mt19937 rng(11);
  for (int y = 0; y < H; ++y)
    for (int x = 0; x < W; ++x)
      gdImageSetPixel(im, x, y, gdTrueColor((x * 200 / W + rng() % 40) & 255, (y * 200 / H + rng() % 40) & 255, 90));
  int size = 0;
  void* data = gdImageJpegPtr(im, &size, 90);
  std::string bytes(static_cast<char*>(data), size);
  gdFree(data);
  gdImageDestroy(im);
  return bytes;
}

}  // namespace bench
