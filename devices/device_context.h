// A printer device context: the few things printing needs from the system's
// printing, behind one interface so that the print logic is written once.
// The capability indices are those of Windows' GetDeviceCaps.
#pragma once

#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>

#include "devices/picture.h"

struct PrinterSettings;

namespace devices {

// Named apart from Windows' own macros (LOGPIXELSX and so on), which
// windows.h defines with these values.
enum class DeviceCap {
  logpixels_x = 88,  // dots per inch
  logpixels_y = 90,
  physical_width = 110,  // physical page, device units
  physical_height = 111,
  physical_offset_x = 112,  // paper edge to printable area, device units
  physical_offset_y = 113,
};

struct PrinterError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// Deleting the context deletes the device context; every call throws
// PrinterError when the system refuses it.
class DeviceContext {
 public:
  virtual ~DeviceContext() = default;
  virtual int caps(DeviceCap index) = 0;
  virtual void start_doc(const std::string& document_name) = 0;
  virtual void start_page() = 0;
  // Draws a dib picture stretched to the rectangle at (x, y) of size w x h,
  // in device units from the top left of the printable area.
  virtual void draw_bitmap(const Picture& dib, int x, int y, int w, int h) = 0;
  // The same, given also the bytes the picture was decoded from (empty when
  // not known): a context that can carry them as they are (a PDF page) need
  // not encode the pixels again.
  virtual void draw_picture(const Picture& dib, std::string_view encoded, int x, int y, int w, int h) {
    (void)encoded;
    draw_bitmap(dib, x, y, w, h);
  }
  virtual void end_page() = 0;
  virtual void end_doc() = 0;
  // Drops the document started, so no open job stays in the spooler.
  virtual void abort_doc() = 0;
};

// The system's printing: CUPS, or Windows GDI (one file per platform).
// nullopt when there is no default printer.
std::optional<std::string> system_default_printer();
std::unique_ptr<DeviceContext> create_system_dc(const std::string& printer_name);

// Pages written as PNG files with a JSON line each (for tests and demos).
std::unique_ptr<DeviceContext> create_simulated_dc(const PrinterSettings& settings);

}  // namespace devices
