// The printer's own settings, the `[printer]` table of settings.toml: all
// the printer needs to know of the settings.
#pragma once

#include <array>
#include <string>

// Which printer prints, as written in `[printer] backend`: "system" (the
// default printer of the system), "simulated" (pages written as PNG files)
// or "none" (there is no default printer).
enum class PrinterBackend { system, simulated, none };

struct PrinterSettings {
  PrinterBackend backend = PrinterBackend::system;
  std::string name = "Simulated printer";
  std::array<int, 2> dpi{300, 300};
  std::array<int, 2> page{2480, 3508};  // physical page, device units
  std::array<int, 2> offset{0, 0};      // physical offsets, device units
  std::string output = "photo/printed";
  // Simulated only, for tests: the step that fails ("start_doc", "start_page",
  // "draw", "end_page", "end_doc"); empty for none.
  std::string fail_at;
};
