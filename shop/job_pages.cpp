#include "shop/job_pages.h"

#include "store/database.h"

namespace shop {

JobPage job_page(const Shop& shop, const store::JobQuery& query) {
  JobPage page;
  page.jobs = store::list_job_page(shop.database(), query);
  page.waiting = store::count_waiting(shop.database());
  return page;
}

int last_ticket_number(const Shop& shop) {
  return store::read_print_number(shop.database());
}

store::HeldRemoval remove_held_job(Shop& shop, long long id) {
  store::HeldRemoval removal = store::remove_held_job(shop.database(), id);
  if (removal == store::HeldRemoval::removed) shop.thumbnails.forget(id);
  return removal;
}

}  // namespace shop
