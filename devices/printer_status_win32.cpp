// The default printer's state on Windows: the spooler's PRINTER_INFO_2
// status bits, named as CUPS names the same conditions so that the page
// shows one vocabulary.
#include <windows.h>
#include <winspool.h>

#include <vector>

#include "devices/printer_status.h"

namespace devices {

namespace {

struct StatusBit {
  DWORD bit;
  const char* reason;
};

// The order here is the order in which reasons are reported. Several bits share one name, so the
// loop that reads this table has to drop repeats.
constexpr StatusBit STATUS_BITS[] = {
    {PRINTER_STATUS_PAUSED, "paused"},
    {PRINTER_STATUS_ERROR, "other-error"},
    {PRINTER_STATUS_PAPER_JAM, "media-jam-error"},
    {PRINTER_STATUS_PAPER_OUT, "media-empty-error"},
    {PRINTER_STATUS_MANUAL_FEED, "media-needed"},
    {PRINTER_STATUS_PAPER_PROBLEM, "media-needed-error"},
    {PRINTER_STATUS_OFFLINE, "offline-report"},
    {PRINTER_STATUS_OUTPUT_BIN_FULL, "output-area-full"},
    {PRINTER_STATUS_NOT_AVAILABLE, "offline-report"},
    {PRINTER_STATUS_TONER_LOW, "toner-low"},
    {PRINTER_STATUS_NO_TONER, "toner-empty-error"},
    {PRINTER_STATUS_DOOR_OPEN, "door-open-error"},
    {PRINTER_STATUS_USER_INTERVENTION, "other-error"},
    {PRINTER_STATUS_OUT_OF_MEMORY, "other-error"},
    {PRINTER_STATUS_SERVER_UNKNOWN, "other-error"},
    {PRINTER_STATUS_PENDING_DELETION, "deactivated"},
};

// Any of these stops printing until someone acts.
constexpr DWORD STOPPED_BITS = PRINTER_STATUS_PAUSED | PRINTER_STATUS_ERROR | PRINTER_STATUS_PAPER_JAM |
                               PRINTER_STATUS_PAPER_OUT | PRINTER_STATUS_PAPER_PROBLEM | PRINTER_STATUS_OFFLINE |
                               PRINTER_STATUS_NOT_AVAILABLE | PRINTER_STATUS_NO_TONER | PRINTER_STATUS_DOOR_OPEN |
                               PRINTER_STATUS_USER_INTERVENTION | PRINTER_STATUS_PENDING_DELETION;
// Looked at only when no bit of STOPPED_BITS is set.
constexpr DWORD BUSY_BITS = PRINTER_STATUS_PRINTING | PRINTER_STATUS_PROCESSING | PRINTER_STATUS_BUSY |
                            PRINTER_STATUS_WARMING_UP | PRINTER_STATUS_INITIALIZING;

std::string narrow(const wchar_t* w) {
  if (!w || !*w) return {};
  // The length -1 makes n count the terminating zero: "abc" gives n = 4 and a string of 3. The
  // second call writes all 4 bytes, the last one a zero over the string's own terminator. A failed
  // conversion gives n = 0 and an empty string.
  int n = WideCharToMultiByte(CP_UTF8, 0, w, -1, nullptr, 0, nullptr, nullptr);
  std::string s(n > 0 ? n - 1 : 0, '\0');
  if (n > 1) WideCharToMultiByte(CP_UTF8, 0, w, -1, s.data(), n, nullptr, nullptr);
  return s;
}

// Closes the printer on every way out of system_printer_status, including the early returns; h
// stays null when opening failed.
struct PrinterHandle {
  HANDLE h = nullptr;
  ~PrinterHandle() {
    if (h) ClosePrinter(h);
  }
};

}  // namespace

std::optional<PrinterStatus> system_printer_status() {
  DWORD size = 0;
  // Called without a buffer only to learn the size in characters, terminator included; it stays 0
  // when there is no default printer.
  GetDefaultPrinterW(nullptr, &size);
  if (size == 0) return std::nullopt;
  std::wstring name(size, L'\0');
  if (!GetDefaultPrinterW(name.data(), &size)) return std::nullopt;
  PrinterStatus status;
  status.name = narrow(name.c_str());
  // Set before the first step that can fail, so that the early returns below report "unknown" and
  // not the default "none", which would mean no printer.
  status.state = "unknown";
  PrinterHandle printer;
  if (!OpenPrinterW(name.data(), &printer.h, nullptr)) {
    status.message = "cannot open the printer (error " + std::to_string(GetLastError()) + ")";
    return status;
  }
  DWORD needed = 0;
  // Asks for the size first, because the strings that PRINTER_INFO_2W points to are stored behind
  // the struct in the same buffer. info is therefore valid only while buffer lives and is not
  // resized.
  GetPrinterW(printer.h, 2, nullptr, 0, &needed);
  std::vector<BYTE> buffer(needed);
  if (needed == 0 || !GetPrinterW(printer.h, 2, buffer.data(), needed, &needed)) {
    status.message = "cannot read the printer (error " + std::to_string(GetLastError()) + ")";
    return status;
  }
  const auto* info = reinterpret_cast<const PRINTER_INFO_2W*>(buffer.data());
  DWORD bits = info->Status;
  // A printer that is off or unplugged often shows only in its attributes.
  if (info->Attributes & PRINTER_ATTRIBUTE_WORK_OFFLINE) bits |= PRINTER_STATUS_OFFLINE;
  // Stopped wins over busy: paused and printing together give "stopped". Without any status bit,
  // two queued jobs still give "processing", and an empty queue gives "idle".
  status.state = bits & STOPPED_BITS ? "stopped" : (bits & BUSY_BITS || info->cJobs > 0) ? "processing" : "idle";
  for (const StatusBit& b : STATUS_BITS)
    if (bits & b.bit) {
      // Offline and not available both map to "offline-report", which is listed once when both
      // bits are set.
      bool seen = false;
      for (const auto& r : status.reasons) seen = seen || r == b.reason;
      if (!seen) status.reasons.push_back(b.reason);
    }
  // Only a pending deletion turns new jobs away; a paused printer is "stopped" but still
  // accepting.
  status.accepting = !(bits & PRINTER_STATUS_PENDING_DELETION);
  return status;
}

}  // namespace devices
