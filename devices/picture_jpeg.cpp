// JPEG through libjpeg-turbo, which decodes straight into the layout we
// need. Its errors arrive by longjmp: the function that calls setjmp holds no
// object with a destructor, and everything it fills lives in its caller.
#include <csetjmp>
#include <cstdio>
// jpeglib.h needs size_t and FILE declared first.
#include <jerror.h>
#include <jpeglib.h>

#include "devices/picture_codecs.h"

namespace devices {

namespace {

struct JpegErrors {
  jpeg_error_mgr mgr;
  jpeg_progress_mgr progress;
  DecodeClock::time_point deadline;
  std::jmp_buf jump;
  char message[JMSG_LENGTH_MAX];
};

void on_jpeg_error(j_common_ptr cinfo) {
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  (*cinfo->err->format_message)(cinfo, e->message);
  std::longjmp(e->jump, 1);
}

// Called between rows of blocks while the scans are read, and between
// output rows.
void on_jpeg_progress(j_common_ptr cinfo) {
  auto* d = reinterpret_cast<j_decompress_ptr>(cinfo);
  auto* e = reinterpret_cast<JpegErrors*>(cinfo->err);
  if (d->input_scan_number > MAX_JPEG_SCANS)
    std::snprintf(e->message, sizeof e->message, "more than %d scans", MAX_JPEG_SCANS);
  else if (DecodeClock::now() > e->deadline)
    std::snprintf(e->message, sizeof e->message, "picture takes too long to decode");
  else
    return;
  std::longjmp(e->jump, 1);
}

// Warnings are not printed. A picture cut short decodes as grey below the
// cut; we refuse it instead of printing half a picture.
void on_jpeg_message(j_common_ptr cinfo, int level) {
  if (level < 0 && cinfo->err->msg_code == JWRN_JPEG_EOF) on_jpeg_error(cinfo);
}

bool decode_jpeg_into(jpeg_decompress_struct* cinfo, JpegErrors* errors, const PictureSource& source,
                      PixelLayout layout, Picture& out, const char** failure) {
  if (setjmp(errors->jump)) return false;
  jpeg_create_decompress(cinfo);
  cinfo->progress = &errors->progress;  // after: creating clears it
  if (source.file)
    jpeg_stdio_src(cinfo, source.file);
  else
    jpeg_mem_src(cinfo, reinterpret_cast<const unsigned char*>(source.bytes.data()),
                 static_cast<unsigned long>(source.bytes.size()));
  jpeg_read_header(cinfo, TRUE);
  // Checked before jpeg_start_decompress: for a progressive picture it
  // allocates the whole picture's coefficients.
  if (!allowed_picture_size(cinfo->image_width, cinfo->image_height)) {
    *failure = "picture is too large";
    return false;
  }
  if (cinfo->jpeg_color_space == JCS_CMYK || cinfo->jpeg_color_space == JCS_YCCK) {
    *failure = "CMYK JPEG pictures are not supported";
    return false;
  }
  cinfo->out_color_space = layout == PixelLayout::dib ? JCS_EXT_BGR : JCS_RGB;
  jpeg_start_decompress(cinfo);
  // Our own exceptions must not cross libjpeg: report them as a failure.
  try {
    allocate_picture(out, static_cast<int>(cinfo->output_width), static_cast<int>(cinfo->output_height), 3, layout);
  } catch (const std::exception&) {
    *failure = "picture is too large";
    return false;
  }
  while (cinfo->output_scanline < cinfo->output_height) {
    JSAMPROW row = out.pixels.data() + cinfo->output_scanline * out.stride;
    jpeg_read_scanlines(cinfo, &row, 1);
  }
  jpeg_finish_decompress(cinfo);
  return true;
}

}  // namespace

Picture decode_jpeg(const PictureSource& source, PixelLayout layout) {
  jpeg_decompress_struct cinfo{};
  JpegErrors errors{};
  cinfo.err = jpeg_std_error(&errors.mgr);
  errors.mgr.error_exit = on_jpeg_error;
  errors.mgr.emit_message = on_jpeg_message;
  errors.progress.progress_monitor = on_jpeg_progress;
  errors.deadline = source.deadline;
  Picture out;
  const char* failure = nullptr;
  bool ok = decode_jpeg_into(&cinfo, &errors, source, layout, out, &failure);
  jpeg_destroy_decompress(&cinfo);
  if (!ok) throw PictureError(std::string("JPEG: ") + (failure ? failure : errors.message));
  return out;
}

}  // namespace devices
