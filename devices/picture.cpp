#include "devices/picture.h"

#include <algorithm>
#include <cstdio>
#include <memory>

#include "devices/picture_codecs.h"

namespace devices {

PictureFormat sniff_format(std::string_view b) {
  auto starts = [&](std::string_view magic) { return b.substr(0, magic.size()) == magic; };
  if (starts("\x89PNG\r\n\x1a\n")) return PictureFormat::png;
  if (starts("\xff\xd8\xff")) return PictureFormat::jpeg;
  if (starts("BM")) return PictureFormat::bmp;
  if (starts("GIF87a") || starts("GIF89a")) return PictureFormat::gif;
  if (starts("RIFF") && b.size() >= 12 && b.substr(8, 4) == "WEBP") return PictureFormat::webp;
  if (starts(std::string_view("II*\0", 4)) || starts(std::string_view("MM\0*", 4))) return PictureFormat::tiff;
  return PictureFormat::unknown;
}

bool allowed_picture_size(long long width, long long height) {
  return width > 0 && height > 0 && width <= MAX_PICTURE_PIXELS && height <= MAX_PICTURE_PIXELS &&
         width * height <= MAX_PICTURE_PIXELS;
}

void allocate_picture(Picture& p, int width, int height, int channels, PixelLayout layout) {
  if (width <= 0 || height <= 0) throw PictureError("picture has no pixels");
  if (!allowed_picture_size(width, height)) throw PictureError("picture is too large");
  p.layout = layout;
  p.width = width;
  p.height = height;
  p.channels = layout == PixelLayout::dib ? 3 : channels;
  p.stride = layout == PixelLayout::dib ? dib_stride(width) : static_cast<size_t>(width) * p.channels;
  // Room for the padded rows of a dib, so that to_dib never reallocates.
  p.pixels.reserve(std::max(p.stride, dib_stride(width)) * height);
  p.pixels.assign(p.stride * height, 0);
}

Picture to_dib(Picture p) {
  if (p.layout == PixelLayout::dib) return p;
  const size_t from = p.stride, to = dib_stride(p.width), channels = p.channels;
  uint8_t* px = p.pixels.data();
  auto move_pixel = [&](size_t y, size_t x) {
    const uint8_t* in = px + y * from + x * channels;
    uint8_t r = in[0], g = in[1], b = in[2];
    uint8_t* out = px + y * to + x * 3;
    out[0] = b, out[1] = g, out[2] = r;
  };
  const size_t w = p.width, h = p.height;
  // Each pixel moves to an offset no lower than its own when the rows grow
  // (padding), and no higher when they shrink (alpha dropped): walking from
  // the far end, or from the start, never overwrites a pixel not yet moved.
  if (to > from) {
    p.pixels.resize(to * h);
    px = p.pixels.data();
    for (size_t y = h; y-- > 0;) {
      for (size_t x = w; x-- > 0;) move_pixel(y, x);
      std::fill(px + y * to + w * 3, px + (y + 1) * to, 0);
    }
  } else {
    for (size_t y = 0; y < h; ++y) {
      for (size_t x = 0; x < w; ++x) move_pixel(y, x);
      std::fill(px + y * to + w * 3, px + (y + 1) * to, 0);
    }
    p.pixels.resize(to * h);
  }
  p.layout = PixelLayout::dib;
  p.channels = 3;
  p.stride = to;
  return p;
}

Picture decode_picture(std::string_view bytes, PixelLayout layout, DecodeClock::time_point deadline) {
  // gd makes the whole picture in one call, and the others allocate their
  // buffers from the header too: the size is checked from the header first.
  check_picture_size(bytes);
  switch (sniff_format(bytes)) {
    case PictureFormat::png:
      return decode_png({bytes}, layout);
    case PictureFormat::jpeg:
      return decode_jpeg({bytes, nullptr, deadline}, layout);
    case PictureFormat::tiff:
      return decode_tiff({bytes, nullptr, deadline}, layout);
    case PictureFormat::unknown:
      throw PictureError("not a picture format we know");
    default:
      return decode_with_gd(bytes, sniff_format(bytes), layout);
  }
}

Picture read_picture_file(const std::filesystem::path& file, PixelLayout layout) {
  std::unique_ptr<FILE, int (*)(FILE*)> f(std::fopen(file.string().c_str(), "rb"), std::fclose);
  if (!f) throw PictureError("cannot open " + file.string());
  char head[16];
  size_t n = std::fread(head, 1, sizeof head, f.get());
  std::rewind(f.get());
  PictureFormat format = sniff_format(std::string_view(head, n));
  if (format == PictureFormat::png) return decode_png({{}, f.get()}, layout);
  if (format == PictureFormat::jpeg) return decode_jpeg({{}, f.get()}, layout);
  std::string bytes;
  char buffer[64 * 1024];
  while ((n = std::fread(buffer, 1, sizeof buffer, f.get())) > 0) bytes.append(buffer, n);
  if (std::ferror(f.get())) throw PictureError("cannot read " + file.string());
  return decode_picture(bytes, layout);
}

}  // namespace devices
