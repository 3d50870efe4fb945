// The management page's view of the shop's devices and day: the default
// printer's state with the last print it failed, and today's event lines.
#include <ctime>

#include "base/local_stamp.h"
#include "shop/print_jobs.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// Today's lines beyond these stay in the file only: the page shows the end
// of the day, and a busy day has thousands of visits.
constexpr size_t MAX_EVENT_LINES_SHOWN = 300;

}  // namespace

void manage_printer(Call& c) {
  shop::PrinterReport report = shop::printer_report(c.svc);
  const auto& status = report.status;
  Json failure = nullptr;
  if (report.failure)
    failure = {{"time", local_stamp(report.failure->when, "%Y-%m-%d %H:%M:%S")}, {"reason", report.failure->reason}};
  c.res.set_header("Cache-Control", "no-store");
  c.json({{"name", status.name},
          {"state", status.state},
          {"reasons", status.reasons},
          {"message", status.message},
          {"accepting", status.accepting},
          {"failure", failure}});
}

void manage_events(Call& c) {
  std::time_t now = std::chrono::system_clock::to_time_t(c.svc.clock());
  c.res.set_header("Cache-Control", "no-store");
  c.json({{"lines", c.svc.daily_log.lines_of_day(now, MAX_EVENT_LINES_SHOWN)}});
}

}  // namespace web
