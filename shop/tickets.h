// What a customer's ticket shows of its job.
#pragma once

#include <optional>

#include "shop/shop.h"

namespace shop {

struct TicketState {
  std::optional<int> number;  // none once the shop removed the job
  const char* state;          // "waiting", "printing", "printed", "removed"
};

// The state of job `id`. A printed job counts as printing while the printer
// is busy and no later job has been printed since.
TicketState ticket_state(const Shop& shop, long long id);

}  // namespace shop
