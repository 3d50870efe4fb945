#include "devices/pdf_image.h"

#include <zlib.h>

#include <optional>

namespace devices {

namespace {

uint32_t be32(std::string_view b, size_t at) {
  auto u = [&](size_t i) { return static_cast<uint32_t>(static_cast<unsigned char>(b[at + i])); };
  return u(0) << 24 | u(1) << 16 | u(2) << 8 | u(3);
}

unsigned byte_at(std::string_view b, size_t at) { return static_cast<unsigned char>(b[at]); }

// The chunks of a PNG that the decoder has already read whole (their CRCs
// included), so a chunk that does not fit only sends the picture the slow way.
std::optional<PdfImage> png_image(std::string_view png) {
  PdfImage im;
  im.filter = "/FlateDecode";
  im.png_rows = true;
  size_t at = 8;
  bool header = false;
  for (;;) {
    if (png.size() - at < 12) return std::nullopt;
    uint32_t length = be32(png, at);
    if (length > png.size() - at - 12) return std::nullopt;
    std::string_view type = png.substr(at + 4, 4), body = png.substr(at + 8, length);
    at += 12 + length;
    if (type == "IHDR") {
      if (length != 13) return std::nullopt;
      im.width = static_cast<int>(be32(body, 0));
      im.height = static_cast<int>(be32(body, 4));
      im.bits = static_cast<int>(byte_at(body, 8));
      unsigned color = byte_at(body, 9);
      if (byte_at(body, 12) != 0) return std::nullopt;  // Adam7: PDF rows are in order
      switch (color) {
        case 0: im.components = 1; break;
        case 2: im.components = 3; break;
        case 3: im.components = 1; break;
        case 4: im.components = 2, im.alpha = true; break;
        case 6: im.components = 4, im.alpha = true; break;
        default: return std::nullopt;
      }
      im.indexed = color == 3;
      header = true;
    } else if (type == "PLTE") {
      im.palette = std::string(body);
    } else if (type == "IDAT") {
      im.data.push_back(body);
    } else if (type == "IEND") {
      break;
    }
  }
  // tRNS is left out: it is alpha, dropped like an alpha channel.
  if (!header || im.data.empty()) return std::nullopt;
  if (im.indexed && (im.palette.empty() || im.palette.size() % 3 != 0)) return std::nullopt;
  return im;
}

// A baseline or progressive JPEG of 8-bit grey or YCbCr goes in as it is;
// anything a PDF reader might decode in other colours than our decoder does
// (RGB or CMYK JPEGs, arithmetic coding, 12 bits) does not.
std::optional<PdfImage> jpeg_image(std::string_view jpeg) {
  int adobe_transform = -1;
  size_t at = 2;
  while (at + 4 <= jpeg.size()) {
    if (byte_at(jpeg, at) != 0xff) return std::nullopt;
    unsigned marker = byte_at(jpeg, at + 1);
    if (marker == 0xff) {  // fill byte
      ++at;
      continue;
    }
    size_t length = byte_at(jpeg, at + 2) << 8 | byte_at(jpeg, at + 3);
    if (length < 2 || jpeg.size() - at - 2 < length) return std::nullopt;
    std::string_view body = jpeg.substr(at + 4, length - 2);
    at += 2 + length;
    if (marker == 0xee && body.size() >= 12 && body.substr(0, 5) == "Adobe") adobe_transform = byte_at(body, 11);
    bool sof = marker >= 0xc0 && marker <= 0xcf && marker != 0xc4 && marker != 0xc8 && marker != 0xcc;
    if (!sof) continue;
    if (marker > 0xc2 || body.size() < 6 || byte_at(body, 0) != 8) return std::nullopt;
    PdfImage im;
    im.height = static_cast<int>(byte_at(body, 1) << 8 | byte_at(body, 2));
    im.width = static_cast<int>(byte_at(body, 3) << 8 | byte_at(body, 4));
    im.components = static_cast<int>(byte_at(body, 5));
    if (body.size() < 6 + 3 * static_cast<size_t>(im.components)) return std::nullopt;
    if (im.components == 3) {
      bool rgb_ids = byte_at(body, 6) == 'R' && byte_at(body, 9) == 'G' && byte_at(body, 12) == 'B';
      if (adobe_transform == 0 || (adobe_transform < 0 && rgb_ids)) return std::nullopt;
    } else if (im.components != 1) {
      return std::nullopt;
    }
    im.filter = "/DCTDecode";
    im.data.push_back(jpeg);
    return im;
  }
  return std::nullopt;
}

}  // namespace

PdfImage pdf_image_from_pixels(const Picture& dib) {
  PdfImage im;
  im.width = dib.width;
  im.height = dib.height;
  im.filter = "/FlateDecode";
  im.png_rows = true;
  const size_t row = static_cast<size_t>(dib.width) * 3 + 1;
  z_stream z{};
  // The settings of the picture file's PNG: SUB rows, run-length deflate.
  if (deflateInit2(&z, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) throw std::bad_alloc();
  im.encoded.resize(deflateBound(&z, static_cast<uLong>(row * dib.height)));
  z.next_out = reinterpret_cast<Bytef*>(im.encoded.data());
  z.avail_out = static_cast<uInt>(im.encoded.size());
  std::vector<uint8_t> line(row);
  line[0] = 1;  // SUB
  for (int y = 0; y < dib.height; ++y) {
    const uint8_t* in = dib.pixels.data() + y * dib.stride;
    uint8_t left[3] = {0, 0, 0};
    for (int x = 0; x < dib.width; ++x, in += 3) {
      uint8_t* out = line.data() + 1 + x * 3;
      out[0] = static_cast<uint8_t>(in[2] - left[0]);
      out[1] = static_cast<uint8_t>(in[1] - left[1]);
      out[2] = static_cast<uint8_t>(in[0] - left[2]);
      left[0] = in[2], left[1] = in[1], left[2] = in[0];
    }
    z.next_in = line.data();
    z.avail_in = static_cast<uInt>(row);
    deflate(&z, y + 1 == dib.height ? Z_FINISH : Z_NO_FLUSH);
  }
  im.encoded.resize(z.total_out);
  deflateEnd(&z);
  return im;
}

PdfImage pdf_image(const Picture& dib, std::string_view encoded) {
  std::optional<PdfImage> im;
  if (sniff_format(encoded) == PictureFormat::png)
    im = png_image(encoded);
  else if (sniff_format(encoded) == PictureFormat::jpeg)
    im = jpeg_image(encoded);
  // Bytes of another picture than the pixels are not trusted either.
  if (im && im->width == dib.width && im->height == dib.height) return std::move(*im);
  return pdf_image_from_pixels(dib);
}

}  // namespace devices
