// The photo printer: prints one picture file as one page at an exact size in
// millimetres on the default printer, and reads its unprintable offsets.
#pragma once

#include <filesystem>
#include <string>

#include "base/printer_settings.h"
#include "devices/device_context.h"

namespace devices {

inline constexpr double MM_PER_INCH = 25.4;

struct Margin {
  double left = 0;  // millimetres
  double top = 0;
};

// Where a picture of width x height millimetres lands, in device units from
// the top left of the printable area: centred on the physical page width
// (not the printable width), at the top of the printable area.
struct Placement {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};
Placement place_picture(int width_mm, int height_mm, int dpi_x, int dpi_y, int physical_width);

class Printer {
 public:
  // Takes the default printer (by `settings.backend`); throws PrinterError
  // when there is none. `document_name` is what the spooler shows, the file
  // name when empty.
  Printer(const PrinterSettings& settings, std::filesystem::path filename, int width, int height,
          std::string document_name = {});

  const std::string& printer_name() const { return printer_name_; }

  // The left and top unprintable offsets, millimetres.
  Margin get_margin();
  // Prints a picture decoded in the dib layout as one page; returns once the
  // page is handed to the spooler. `encoded` is what the pixels were decoded
  // from, when the caller has it: the system printer's page can carry the
  // file as it is (CUPS' PDF).
  void print_bitmap(const Picture& dib, std::string_view encoded = {});

 private:
  PrinterSettings settings_;
  std::string printer_name_;
  std::filesystem::path filename_;
  int width_;
  int height_;
  std::string document_name_;

  std::unique_ptr<DeviceContext> create_dc() const;
};

}  // namespace devices
