// Photo print jobs: taking a job and printing it at once or holding it,
// printing a held job, and the printer's margins. Prints take turns, decode
// their picture before the database's write lock and print under it.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>

#include "devices/printer.h"
#include "devices/printer_status.h"
#include "shop/shop.h"
#include "store/database.h"

namespace shop {

// The printer refused a print; what() is the backend's reason with the
// spooler's. The job is not stored (or stays held), and the reason is kept
// for the management page.
struct PrintFailed : std::runtime_error {
  using std::runtime_error::runtime_error;
};

// The default printer's left and top offsets in millimetres. Throws when
// there is no default printer.
devices::Margin print_margin(const Shop& shop);
// Gives `job` the next ticket number and stores it, printed at once in print
// mode 1 and held otherwise; returns what was stored. Throws PrintFailed
// when the printer refused it, anything else for a picture that does not
// decode or a database that fails.
store::StoredJob take_print_job(Shop& shop, store::JobPicture job);
// Prints the held job `id` and marks it printed (throws as take_print_job).
void confirm_print_job(Shop& shop, long long id);

// The default printer's state, and the last print it failed, for the
// management page.
struct PrinterReport {
  devices::PrinterStatus status;
  std::optional<PrintFailureNote::Failure> failure;
};
PrinterReport printer_report(const Shop& shop);

}  // namespace shop
