#include "devices/picture.h"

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

void allocate_picture(Picture& p, int width, int height, int channels, PixelLayout layout) {
  if (width <= 0 || height <= 0) throw PictureError("picture has no pixels");
  if (static_cast<long long>(width) * height > MAX_PICTURE_PIXELS) throw PictureError("picture is too large");
  p.layout = layout;
  p.width = width;
  p.height = height;
  p.channels = layout == PixelLayout::dib ? 3 : channels;
  p.stride = layout == PixelLayout::dib ? dib_stride(width) : static_cast<size_t>(width) * p.channels;
  p.pixels.assign(p.stride * height, 0);
}

Picture decode_picture(std::string_view bytes, PixelLayout layout) {
  switch (sniff_format(bytes)) {
    case PictureFormat::png:
      return decode_png({bytes}, layout);
    case PictureFormat::jpeg:
      return decode_jpeg({bytes}, layout);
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
