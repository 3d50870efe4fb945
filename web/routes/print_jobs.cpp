#include "web/routes/print_jobs.h"

#include <spdlog/spdlog.h>

#include "shop/job_pages.h"
#include "shop/print_jobs.h"
#include "shop/storage_work.h"
#include "web/http/http_error.h"
#include "web/http/store_quota.h"
#include "web/routes/routes.h"
#include "web/routes/ticket.h"

namespace web {

namespace {

// The ticket number of the job a /photo/print answer stored.
constexpr const char* TICKET_NUMBER_HEADER = "X-Ticket-Number";
// "held" or "printed": what the page tells the customer to do next.
constexpr const char* TICKET_STATE_HEADER = "X-Ticket-State";
// The link of the ticket's own page (see ticket.cpp), when one can be made.
constexpr const char* TICKET_LINK_HEADER = "X-Ticket-Link";
// Marks a print the printer failed ("printer"), so that the page can say the
// printer is not ready rather than show a bare failure; the answer itself is
// the generic 500.
constexpr const char* PRINT_FAILURE_HEADER = "X-Print-Failure";

template <class Work>
auto answering_print_failure(Work&& work) {
  try {
    return work();
  } catch (const shop::PrintFailed& e) {
    HttpError failure(500, std::string("print failed: ") + e.what());
    failure.headers.emplace_back(PRINT_FAILURE_HEADER, "printer");
    throw failure;
  }
}

constexpr std::uintmax_t MB = 1u << 20;

// Below the floor of free space a job is not stored: the disk must keep room
// for the database's own work (and the shop's other programs).
void refuse_unless_room(const Call& c, std::uintmax_t bytes) {
  if (shop::has_room_for_job(c.svc, bytes)) return;
  HttpError full(507, "too little free space on the database's disk to store a job");
  full.headers.emplace_back(PRINT_FAILURE_HEADER, "disk");
  throw full;
}

// The bytes a job takes of its address's hour, given back unless kept.
class QuotaHold {
 public:
  QuotaHold(StoreQuota& quota, std::string address, std::uintmax_t bytes, std::uintmax_t limit)
      : quota_(quota), address_(std::move(address)), bytes_(bytes) {
    if (!quota_.take(address_, bytes_, limit)) {
      HttpError refused(429, "this address stored too much within the hour");
      refused.headers.emplace_back(PRINT_FAILURE_HEADER, "quota");
      throw refused;
    }
  }
  ~QuotaHold() {
    if (!kept_) quota_.give_back(address_, bytes_);
  }
  QuotaHold(const QuotaHold&) = delete;
  QuotaHold& operator=(const QuotaHold&) = delete;
  void keep() { kept_ = true; }

 private:
  StoreQuota& quota_;
  std::string address_;
  std::uintmax_t bytes_;
  bool kept_ = false;
};

}  // namespace

Json get_margin(const Service& svc) {
  auto m = shop::print_margin(svc);
  return Json{{"width", m.left}, {"height", m.top}};
}

void print_margin(Call& c) {
  c.json(get_margin(c.svc));
}

void print_img(Call& c) {
  if (c.req.method != "POST") throw HttpError(500, "/photo/print takes a POST");
  store::JobPicture job{c.whole_int("width"), c.whole_int("height"), c.take_required("image")};
  // The picture was moved out of the form; what is left of the body and
  // the form goes before the print, which needs the memory.
  c.body = std::string();
  c.form.clear();
  refuse_unless_room(c, job.img.size());
  QuotaHold quota(c.svc.store_quota, c.peer(), job.img.size(), c.svc.settings.STORE_MB_PER_HOUR * MB);
  store::StoredJob stored = answering_print_failure([&] { return shop::take_print_job(c.svc, std::move(job)); });
  spdlog::info("/photo/print call");
  c.svc.addLine("print_img()被成功调用，来源:" + c.peer());
  // The page shows this number: asking /photo/print_number afterwards could
  // give the number of a job another phone submitted meanwhile.
  quota.keep();
  c.res.set_header(TICKET_NUMBER_HEADER, std::to_string(stored.number));
  c.res.set_header(TICKET_STATE_HEADER, stored.printed ? "printed" : "held");
  std::string token = ticket_token(c.svc, stored.id);
  if (!token.empty()) c.res.set_header(TICKET_LINK_HEADER, "/photo/ticket?t=" + token);
  c.json(success_answer());
}

void photo_confirm(Call& c) {
  long long id = c.whole("print_id");
  answering_print_failure([&] { shop::confirm_print_job(c.svc, id); });
  c.text("success");
}

void print_number(Call& c) {
  c.text(std::to_string(shop::last_ticket_number(c.svc)));
}

}  // namespace web
