// The default printer's state on Linux: cupsGetDests2 names the default
// destination with its printer-state, printer-state-reasons and
// printer-is-accepting-jobs as options; printer-state-message (the words
// given when a queue was stopped) is not among them and is asked for apart.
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

// The queue's printer-state-message, "" when it has none or cannot be asked.
std::string state_message(const cups_dest_t* d) {
  const char* uri = option(d, "printer-uri-supported");
  if (!uri) return {};
  ipp_t* request = ippNewRequest(IPP_OP_GET_PRINTER_ATTRIBUTES);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_URI, "printer-uri", nullptr, uri);
  ippAddString(request, IPP_TAG_OPERATION, IPP_TAG_KEYWORD, "requested-attributes", nullptr, "printer-state-message");
  ipp_t* answer = cupsDoRequest(CUPS_HTTP_DEFAULT, request, "/");
  std::string message;
  if (ipp_attribute_t* a = answer ? ippFindAttribute(answer, "printer-state-message", IPP_TAG_TEXT) : nullptr)
    if (const char* text = ippGetString(a, 0, nullptr)) message = text;
  ippDelete(answer);
  return message;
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
    status->message = state_message(d);
    if (const char* accepting = option(d, "printer-is-accepting-jobs"))
      status->accepting = std::string(accepting) == "true";
  }
  cupsFreeDests(count, dests);
  return status;
}

}  // namespace devices
