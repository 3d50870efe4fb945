/*
 * Builds a status for whichever backend the settings choose and flattens its reasons and message
 * into one string; an exception on the way ends up in the status.
 */
#include "devices/printer_status.h"

#include <exception>

namespace devices {

PrinterStatus printer_status(const PrinterSettings& settings) {
  PrinterStatus status;
  try {
    switch (settings.backend) {
      case PrinterBackend::simulated:
        status.name = settings.name;
        // A simulated printer set to fail says so, as a stopped queue would.
        status.state = settings.fail_at.empty() ? "idle" : "stopped";
        if (!settings.fail_at.empty()) status.reasons.push_back("fails-at-" + settings.fail_at);
        break;
      case PrinterBackend::system:
        // Without a default printer the optional is empty and the struct's defaults stand, so the
        // state stays "none".
        if (auto found = system_printer_status()) status = std::move(*found);
        break;
      case PrinterBackend::none:
        break;
    }
  } catch (const std::exception& e) {
    status.state = "unknown";
    status.message = e.what();
  }
  return status;
}

std::string status_reason(const PrinterStatus& status) {
  std::string text;
  // Reasons "paused" and "toner-low" with the message "x" give "paused, toner-low; x".
  for (const auto& reason : status.reasons) text += (text.empty() ? "" : ", ") + reason;
  if (!status.message.empty()) text += (text.empty() ? "" : "; ") + status.message;
  return text;
}

}  // namespace devices
