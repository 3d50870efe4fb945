/*
 * Turns a size in millimetres into device units and prints one picture as one page. The
 * constructor settles the printer's name from the backend; get_margin and print_bitmap then each
 * open a device context of their own through create_dc and release it on return. A print runs
 * start_doc, start_page, draw_picture, end_page and end_doc in that order, and a failure after
 * start_doc ends in abort_doc.
 */
#include "devices/printer.h"

#include <cmath>
#include <limits>

namespace devices {

namespace {

int device_units(int mm, int dpi) {
  // Truncates: 100 mm at 300 dpi is 1181.1, so 1181. The range is checked while the value is still
  // a double, since converting one that does not fit an int is undefined.
  double units = std::trunc(static_cast<double>(mm) * dpi / MM_PER_INCH);
  // Half the range, so that the centring arithmetic cannot overflow either.
  constexpr double LIMIT = std::numeric_limits<int>::max() / 2;
  if (!(std::fabs(units) <= LIMIT)) throw PrinterError("print size out of range");
  return static_cast<int>(units);
}

}  // namespace

Placement place_picture(int width_mm, int height_mm, int dpi_x, int dpi_y, int physical_width) {
  Placement p;
  p.width = device_units(width_mm, dpi_x);
  p.height = device_units(height_mm, dpi_y);
  // Integer division truncates toward zero, also for a target wider than
  // the page: the device clips what falls outside.
  p.x = (physical_width - p.width) / 2;
  p.y = 0;
  return p;
}

Printer::Printer(const PrinterSettings& settings, std::filesystem::path filename, int width, int height,
                 std::string document_name)
    : settings_(settings),
      filename_(std::move(filename)),
      width_(width),
      height_(height),
      document_name_(document_name.empty() ? filename_.string() : std::move(document_name)) {
  std::optional<std::string> name;
  switch (settings_.backend) {
    case PrinterBackend::simulated:
      name = settings_.name;
      break;
    case PrinterBackend::system:
      name = system_default_printer();
      break;
    case PrinterBackend::none:
      break;
  }
  if (!name) throw PrinterError("no default printer");
  printer_name_ = *name;
}

std::unique_ptr<DeviceContext> Printer::create_dc() const {
  if (settings_.backend == PrinterBackend::simulated) return create_simulated_dc(settings_);
  return create_system_dc(printer_name_);
}

Margin Printer::get_margin() {
  auto dc = create_dc();
  double offset_x = dc->caps(DeviceCap::physical_offset_x), offset_y = dc->caps(DeviceCap::physical_offset_y);
  double dpi_x = dc->caps(DeviceCap::logpixels_x), dpi_y = dc->caps(DeviceCap::logpixels_y);
  return {offset_x * MM_PER_INCH / dpi_x, offset_y * MM_PER_INCH / dpi_y};
}

void Printer::print_bitmap(const Picture& dib, std::string_view encoded) {
  if (dib.layout != PixelLayout::dib) throw PrinterError("the printer takes a dib picture");
  auto dc = create_dc();
  Placement at = place_picture(width_, height_, dc->caps(DeviceCap::logpixels_x), dc->caps(DeviceCap::logpixels_y),
                               dc->caps(DeviceCap::physical_width));
  // Outside the try: when start_doc throws there is no document to abort. A throw from end_doc
  // does reach abort_doc, so a context must accept that call after a failed end.
  dc->start_doc(document_name_);
  try {
    dc->start_page();
    dc->draw_picture(dib, encoded, at.x, at.y, at.width, at.height);
    dc->end_page();
    dc->end_doc();
  } catch (...) {
    dc->abort_doc();
    throw;
  }
}

}  // namespace devices
