// The system printer on Linux: the CUPS default destination. Its facts come
// from IPP (printer-resolution-default, media-col-default with the margins);
// cupsGetDestMediaDefault answers with a media the queue does not default
// to, so it is not used. A page becomes one PDF page of exactly the media
// size, the picture placed in millimetres from the paper edge, submitted
// with print-scaling=none: fit or fill would shrink and move it. The picture
// goes into the PDF as it came where it can (pdf_image.h).
#include <cups/cups.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>

#include "devices/device_context.h"
#include "devices/pdf_document.h"

namespace devices {

namespace {

constexpr double HUNDREDTHS_MM_PER_INCH = 2540.0;
constexpr double POINTS_PER_INCH = 72.0;
constexpr int FALLBACK_DPI = 300;  // a queue that names no resolution

// Owns the list cupsGetDests2 allocates, count and pointer together because cupsFreeDests needs
// both. A copy would free the list twice, so copying is off. What cupsGetDest returns points into
// this list and dies with it.
struct Dests {
  int count = 0;
  cups_dest_t* dests = nullptr;
  Dests() { count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests); }
  ~Dests() { cupsFreeDests(count, dests); }
  Dests(const Dests&) = delete;
  Dests& operator=(const Dests&) = delete;
};

// Joins the two as name/instance, the form the CupsDC constructor splits again at the slash.
std::string dest_name(const cups_dest_t* d) {
  return d->instance ? std::string(d->name) + "/" + d->instance : std::string(d->name);
}

// Reads the first value of an integer member. A null collection gives the fallback too, so
// read_media can pass a media-size that was not found.
int member_int(ipp_t* collection, const char* name, int fallback) {
  ipp_attribute_t* a = collection ? ippFindAttribute(collection, name, IPP_TAG_INTEGER) : nullptr;
  return a ? ippGetInteger(a, 0) : fallback;
}

class CupsDC : public DeviceContext {
 public:
  explicit CupsDC(const std::string& printer_name) {
    Dests all;
    std::string name = printer_name, instance;
    if (auto slash = name.find('/'); slash != std::string::npos) {
      instance = name.substr(slash + 1);
      name.resize(slash);
    }
    cups_dest_t* d = cupsGetDest(name.c_str(), instance.empty() ? nullptr : instance.c_str(), all.count, all.dests);
    if (!d) throw PrinterError("printer " + printer_name + " is not there");
    // A copy of its own, because d points into the list that all frees when the constructor ends.
    dest_count_ = cupsCopyDest(d, 0, &dest_);
    // A constructor that throws gets no destructor call, so the catch block frees what has been
    // acquired so far; info_ is still null when cupsCopyDestInfo failed.
    try {
      info_ = cupsCopyDestInfo(CUPS_HTTP_DEFAULT, dest_);
      if (!info_) throw PrinterError("cannot read printer " + printer_name + ": " + cupsLastErrorString());
      read_resolution();
      read_media();
    } catch (...) {
      cupsFreeDestInfo(info_);
      cupsFreeDests(dest_count_, dest_);
      throw;
    }
  }

  ~CupsDC() override {
    cupsFreeDestInfo(info_);
    cupsFreeDests(dest_count_, dest_);
  }

  int caps(DeviceCap index) override {
    switch (index) {
      case DeviceCap::logpixels_x:
        return dpi_x_;
      case DeviceCap::logpixels_y:
        return dpi_y_;
      case DeviceCap::physical_width:
        return units(width_, dpi_x_);
      case DeviceCap::physical_height:
        return units(length_, dpi_y_);
      case DeviceCap::physical_offset_x:
        return units(left_, dpi_x_);
      case DeviceCap::physical_offset_y:
        return units(top_, dpi_y_);
    }
    throw PrinterError("unknown device capability");
  }

  // Creates the document that the page and draw calls dereference, so it must come before them.
  void start_doc(const std::string& document_name) override {
    title_ = document_name;
    document_.emplace();
    pdf_.clear();
  }

  void start_page() override {
    document_->start_page(width_ * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH,
                          length_ * POINTS_PER_INCH / HUNDREDTHS_MM_PER_INCH);
  }

  void draw_bitmap(const Picture& dib, int x, int y, int w, int h) override { draw_picture(dib, {}, x, y, w, h); }

  void draw_picture(const Picture& dib, std::string_view encoded, int x, int y, int w, int h) override {
    if (w == 0 || h == 0) return;  // GDI draws nothing either
    if (dib.width <= 0 || dib.height <= 0) throw PrinterError("the picture has no pixels");
    // Device units count from the printable area; the page from the paper edge.
    double pt_x = POINTS_PER_INCH / dpi_x_, pt_y = POINTS_PER_INCH / dpi_y_;
    // At 300 dpi a unit is 0.24 pt: x = 649 with an offset of 50 units lands 699 * 0.24 = 167.76
    // pt from the left edge.
    document_->draw_image(pdf_image(dib, encoded), (x + caps(DeviceCap::physical_offset_x)) * pt_x,
                          (y + caps(DeviceCap::physical_offset_y)) * pt_y, w * pt_x, h * pt_y);
  }

  void end_page() override { document_->end_page(); }

  void end_doc() override {
    pdf_ = document_->finish();
    document_.reset();
    submit();
    pdf_.clear();
  }

  // Nothing reaches CUPS before end_doc, which cancels its own job when the
  // submission fails half way.
  void abort_doc() override {
    document_.reset();
    pdf_.clear();
  }

 private:
  int dest_count_ = 0;
  cups_dest_t* dest_ = nullptr;
  cups_dinfo_t* info_ = nullptr;
  int dpi_x_ = FALLBACK_DPI, dpi_y_ = FALLBACK_DPI;
  int width_ = 0, length_ = 0, left_ = 0, top_ = 0;  // hundredths of a millimetre
  std::string media_;
  std::string title_;
  std::optional<PdfDocument> document_;
  std::string pdf_;

  // Rounds to the nearest unit, where device_units truncates: a page 21000 wide at 300 dpi is
  // 2480.3, so 2480 units.
  static int units(int hundredths_mm, int dpi) {
    return static_cast<int>(std::lround(hundredths_mm * static_cast<double>(dpi) / HUNDREDTHS_MM_PER_INCH));
  }

  // Tries the queue's default, then the first of its supported resolutions. A value that is
  // missing, of another type or not positive leaves both axes at FALLBACK_DPI, so the two stay
  // above zero and draw_picture can divide by them.
  void read_resolution() {
    ipp_attribute_t* r = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_, info_, "printer-resolution");
    if (!r) r = cupsFindDestSupported(CUPS_HTTP_DEFAULT, dest_, info_, "printer-resolution");
    if (!r || ippGetValueTag(r) != IPP_TAG_RESOLUTION) return;
    int y = 0;
    ipp_res_t unit = IPP_RES_PER_INCH;
    int x = ippGetResolution(r, 0, &y, &unit);
    // 118 per centimetre becomes 299.72, rounded to 300 per inch.
    if (unit == IPP_RES_PER_CM) {
      x = static_cast<int>(std::lround(x * 2.54));
      y = static_cast<int>(std::lround(y * 2.54));
    }
    if (x > 0 && y > 0) dpi_x_ = x, dpi_y_ = y;
  }

  // Fills in the paper size and margins, from the media-col default first. The media name is kept
  // as well: it is the second source for the size here, and submit names it as the job's media.
  void read_media() {
    if (ipp_attribute_t* m = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_, info_, "media"))
      if (const char* name = ippGetString(m, 0, nullptr)) media_ = name;
    ipp_attribute_t* col = cupsFindDestDefault(CUPS_HTTP_DEFAULT, dest_, info_, "media-col");
    if (col && ippGetValueTag(col) == IPP_TAG_BEGIN_COLLECTION) {
      ipp_t* c = ippGetCollection(col, 0);
      ipp_attribute_t* size = ippFindAttribute(c, "media-size", IPP_TAG_BEGIN_COLLECTION);
      ipp_t* s = size ? ippGetCollection(size, 0) : nullptr;
      width_ = member_int(s, "x-dimension", 0);
      length_ = member_int(s, "y-dimension", 0);
      left_ = member_int(c, "media-left-margin", 0);
      top_ = member_int(c, "media-top-margin", 0);
    }
    // A missing media-size left both dimensions at 0. The lookup by name then replaces the margins
    // too, so that size and margins describe the same sheet.
    if ((width_ <= 0 || length_ <= 0) && !media_.empty()) {
      cups_size_t size{};
      if (cupsGetDestMediaByName(CUPS_HTTP_DEFAULT, dest_, info_, media_.c_str(), CUPS_MEDIA_FLAGS_DEFAULT, &size)) {
        width_ = size.width, length_ = size.length, left_ = size.left, top_ = size.top;
      }
    }
    if (width_ <= 0 || length_ <= 0) throw PrinterError(std::string("printer ") + dest_->name + " names no paper size");
  }

  // Creates a job, sends pdf_ as its one document and throws PrinterError when a step fails. Once
  // the job exists, a failure also cancels it, so that half a document is not left queued.
  void submit() {
    cups_option_t* options = nullptr;
    int n = cupsAddOption("print-scaling", "none", 0, &options);
    if (!media_.empty()) n = cupsAddOption("media", media_.c_str(), n, &options);
    int job = 0;
    ipp_status_t created = cupsCreateDestJob(CUPS_HTTP_DEFAULT, dest_, info_, &job, title_.c_str(), n, options);
    // Freed before the result is looked at, so the throw below does not leak the options.
    cupsFreeOptions(n, options);
    if (created > IPP_STATUS_OK_CONFLICTING || job <= 0)
      throw PrinterError(std::string("cannot create a print job: ") + cupsLastErrorString());
    bool sent = cupsStartDestDocument(CUPS_HTTP_DEFAULT, dest_, info_, job, title_.c_str(), CUPS_FORMAT_PDF, 0, nullptr,
                                      1) == HTTP_STATUS_CONTINUE;
    // 150000 bytes go out as 65536, 65536 and 18928; the first refused piece ends the loop.
    constexpr size_t CHUNK = 64 * 1024;
    for (size_t at = 0; sent && at < pdf_.size(); at += CHUNK)
      sent = cupsWriteRequestData(CUPS_HTTP_DEFAULT, pdf_.data() + at, std::min(CHUNK, pdf_.size() - at)) ==
             HTTP_STATUS_CONTINUE;
    ipp_status_t finished = cupsFinishDestDocument(CUPS_HTTP_DEFAULT, dest_, info_);
    if (!sent || finished > IPP_STATUS_OK_CONFLICTING) {
      // Copied first, since cancelling is a request of its own and can replace the last error.
      std::string why = cupsLastErrorString();
      cupsCancelDestJob(CUPS_HTTP_DEFAULT, dest_, job);
      throw PrinterError("cannot send the print job: " + why);
    }
  }
};

}  // namespace

// Null for name and instance asks for the default destination. Its name is copied into the
// returned string before all frees the list.
std::optional<std::string> system_default_printer() {
  Dests all;
  cups_dest_t* d = cupsGetDest(nullptr, nullptr, all.count, all.dests);
  if (!d) return std::nullopt;
  return dest_name(d);
}

std::unique_ptr<DeviceContext> create_system_dc(const std::string& printer_name) {
  return std::make_unique<CupsDC>(printer_name);
}

}  // namespace devices
