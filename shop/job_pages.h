// The job list as the management page reads it: a page at a time with the
// number waiting, the last ticket number, and removing a held job.
#pragma once

#include <vector>

#include "shop/shop.h"
#include "store/job_list.h"

namespace shop {

struct JobPage {
  std::vector<store::ListedJob> jobs;  // newest first
  long long waiting = 0;               // jobs not yet printed, of the whole list
};
JobPage job_page(const Shop& shop, const store::JobQuery& query);

// The ticket number given last.
int last_ticket_number(const Shop& shop);

// Deletes a held job, its picture and its thumbnail; a printed job stays.
store::HeldRemoval remove_held_job(Shop& shop, long long id);

}  // namespace shop
