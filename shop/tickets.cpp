/*
 * Works out a ticket's state from the job's row, the printer's state and the jobs that came after
 * it.
 */
#include "shop/tickets.h"

#include "devices/printer_status.h"
#include "store/job_list.h"

namespace shop {

namespace {

// The jobs looked at to find the one printed last.
constexpr int RECENT_JOBS = 20;

}  // namespace

TicketState ticket_state(const Shop& shop, long long id) {
  store::JobQuery query;
  query.id = id;
  query.limit = 1;
  auto found = store::list_job_page(shop.database(), query);
  // A row with a different id also counts as removed.
  if (found.empty() || found[0].row.id != id) return {std::nullopt, "removed"};
  const store::JobRow& job = found[0].row;
  if (job.status != 1) return {job.number, "waiting"};
  if (devices::printer_status(shop.settings.printer).state != "processing") return {job.number, "printed"};
  store::JobQuery recent;
  recent.limit = RECENT_JOBS;
  for (const auto& later : store::list_job_page(shop.database(), recent)) {
    // This relies on newest ids coming first: for job 7, a printed job 9 means "printed", and
    // reaching 7 ends the search.
    if (later.row.id <= id) break;
    if (later.row.status == 1) return {job.number, "printed"};
  }
  return {job.number, "printing"};
}

}  // namespace shop
