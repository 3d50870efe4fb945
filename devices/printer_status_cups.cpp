// The default printer's state on Linux: cupsGetDests2 hands each
// destination's printer-state, printer-state-reasons, printer-state-message
// and printer-is-accepting-jobs over as options, from one request.
#include <cups/cups.h>

#include <cstdlib>
#include <sstream>

#include "devices/printer_status.h"

namespace devices {

namespace {

const char* option(const cups_dest_t* d, const char* name) {
  return cupsGetOption(name, d->num_options, d->options);
}

std::string state_name(const char* value) {
  if (!value) return "unknown";
  switch (std::atoi(value)) {
    case IPP_PSTATE_IDLE:
      return "idle";
    case IPP_PSTATE_PROCESSING:
      return "processing";
    case IPP_PSTATE_STOPPED:
      return "stopped";
    default:
      return "unknown";
  }
}

}  // namespace

std::optional<PrinterStatus> system_printer_status() {
  cups_dest_t* dests = nullptr;
  int count = cupsGetDests2(CUPS_HTTP_DEFAULT, &dests);
  cups_dest_t* d = cupsGetDest(nullptr, nullptr, count, dests);
  std::optional<PrinterStatus> status;
  if (d) {
    status.emplace();
    status->name = d->instance ? std::string(d->name) + "/" + d->instance : std::string(d->name);
    status->state = state_name(option(d, "printer-state"));
    // A comma-separated list; "none" when there is nothing to say.
    if (const char* reasons = option(d, "printer-state-reasons")) {
      std::stringstream list(reasons);
      for (std::string r; std::getline(list, r, ',');)
        if (!r.empty() && r != "none") status->reasons.push_back(r);
    }
    if (const char* message = option(d, "printer-state-message")) status->message = message;
    if (const char* accepting = option(d, "printer-is-accepting-jobs"))
      status->accepting = std::string(accepting) == "true";
  }
  cupsFreeDests(count, dests);
  return status;
}

}  // namespace devices
