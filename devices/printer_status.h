// The default printer's state as its spooler reports it, for the
// management page, and the reason that goes with a failed print.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "base/printer_settings.h"

namespace devices {

struct PrinterStatus {
  std::string name;  // empty when there is no default printer
  // "idle", "processing" or "stopped"; "none" without a printer, "unknown"
  // when the spooler does not say.
  std::string state = "none";
  // As IPP names them ("media-empty-error", "offline-report", "paused"); on
  // Windows the spooler's status bits under the same names.
  std::vector<std::string> reasons;
  std::string message;    // the spooler's own words, when it has any
  bool accepting = true;  // whether new jobs are taken
};

// The state of the printer `settings` print on. Never throws: a spooler that
// cannot be asked gives state "unknown" with its error as the message.
PrinterStatus printer_status(const PrinterSettings& settings);

// The reasons and message of `status` in one line, for a failure's log line
// ("" when it has neither).
std::string status_reason(const PrinterStatus& status);

// The system's default printer (one file per platform); nullopt when there
// is none.
std::optional<PrinterStatus> system_printer_status();

}  // namespace devices
