/*
 * Turns an encoded picture into a small JPEG held in memory. make_thumbnail decodes it, picks a
 * size that fits the box, averages the pixels down to opaque RGB and hands the rows to libjpeg.
 * Encoding sits in a function of its own because libjpeg reports errors by longjmp, while the
 * buffers and the cleanup stay with the caller.
 */
#include "devices/thumbnail.h"

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <vector>
// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>

#include "devices/picture.h"

namespace devices {

namespace {

// Each output pixel the mean of the source pixels its area covers (a box
// filter), with alpha laid over white: RGB rows of w x h.
std::vector<uint8_t> shrink(const Picture& p, int w, int h) {
  std::vector<uint8_t> out(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    // Neighbouring spans meet without gaps: 10 rows shrunk to 4 are read as 0-2, 2-5, 5-7 and
    // 7-10, ends excluded. The product is taken in 64 bits so that it cannot overflow an int.
    int y0 = static_cast<int>(static_cast<long long>(y) * p.height / h);
    // At least one source row per span keeps the divisor below from being zero.
    int y1 = std::max(y0 + 1, static_cast<int>(static_cast<long long>(y + 1) * p.height / h));
    for (int x = 0; x < w; ++x) {
      int x0 = static_cast<int>(static_cast<long long>(x) * p.width / w);
      int x1 = std::max(x0 + 1, static_cast<int>(static_cast<long long>(x + 1) * p.width / w));
      unsigned long long sum[3] = {0, 0, 0};
      for (int sy = y0; sy < y1; ++sy) {
        const uint8_t* px = p.pixels.data() + sy * p.stride + static_cast<size_t>(x0) * p.channels;
        for (int sx = x0; sx < x1; ++sx, px += p.channels) {
          // Anything but four channels counts as opaque. A colour of 100 at alpha 51 becomes (5100
          // + 52020) / 255 = 224.
          unsigned a = p.channels == 4 ? px[3] : 255;
          for (int c = 0; c < 3; ++c) sum[c] += (px[c] * a + 255 * (255 - a)) / 255;
        }
      }
      unsigned long long n = static_cast<unsigned long long>(y1 - y0) * (x1 - x0);
      uint8_t* o = out.data() + (static_cast<size_t>(y) * w + x) * 3;
      for (int c = 0; c < 3; ++c) o[c] = static_cast<uint8_t>(sum[c] / n);
    }
  }
  return out;
}

// mgr must stay the first member: the error handler casts libjpeg's pointer to it back to the
// whole struct.
struct JpegErrors {
  jpeg_error_mgr mgr;
  std::jmp_buf jump;
};

// libjpeg requires that this handler not return; its default one ends the process. The jump target
// is valid only while encode_jpeg is running.
void on_jpeg_error(j_common_ptr cinfo) { std::longjmp(reinterpret_cast<JpegErrors*>(cinfo->err)->jump, 1); }

// libjpeg's errors arrive by longjmp: nothing here has a destructor.
bool encode_jpeg(jpeg_compress_struct* cinfo, JpegErrors* errors, const uint8_t* rgb, int w, int h,
                 unsigned char** out, unsigned long* size) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_compress(cinfo);
  // Starting from a null buffer, libjpeg allocates the output itself, and the caller frees it.
  jpeg_mem_dest(cinfo, out, size);
  cinfo->image_width = static_cast<JDIMENSION>(w);
  cinfo->image_height = static_cast<JDIMENSION>(h);
  cinfo->input_components = 3;
  cinfo->in_color_space = JCS_RGB;
  // The defaults depend on the input colour space, so that is set first; the quality follows, as
  // the defaults would overwrite it.
  jpeg_set_defaults(cinfo);
  jpeg_set_quality(cinfo, THUMBNAIL_QUALITY, TRUE);
  jpeg_start_compress(cinfo, TRUE);
  while (cinfo->next_scanline < cinfo->image_height) {
    JSAMPROW row = const_cast<uint8_t*>(rgb + static_cast<size_t>(cinfo->next_scanline) * w * 3);
    jpeg_write_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_compress(cinfo);
  return true;
}

}  // namespace

std::string make_thumbnail(std::string_view picture, int max_width, int max_height) {
  Picture p = decode_picture(picture, PixelLayout::stored);
  double scale = std::min({1.0, static_cast<double>(max_width) / p.width, static_cast<double>(max_height) / p.height});
  // A 600 x 900 picture in the 96 x 128 box scales by 0.142 to 85 x 128. The floor of 1 keeps a
  // very flat or narrow picture from rounding to nothing.
  int w = std::max(1, static_cast<int>(p.width * scale + 0.5));
  int h = std::max(1, static_cast<int>(p.height * scale + 0.5));
  std::vector<uint8_t> rgb = shrink(p, w, h);
  p.pixels = {};  // the design's pixels are not needed while encoding

  jpeg_compress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_jpeg_error;
  unsigned char* out = nullptr;
  unsigned long size = 0;
  bool ok = encode_jpeg(&cinfo, &errors, rgb.data(), w, h, &out, &size);
  // Runs after success and failure alike, since a jump out of the encoder leaves libjpeg's working
  // memory allocated.
  jpeg_destroy_compress(&cinfo);
  std::string jpeg = ok ? std::string(reinterpret_cast<char*>(out), size) : std::string();
  std::free(out);
  if (!ok) throw PictureError("thumbnail does not encode");
  return jpeg;
}

}  // namespace devices
