/*
 * Joins the shop's folder to the database's name, passes event lines on to two places, and guards
 * the last print failure with a mutex.
 */
#include "shop/shop.h"

#include "store/database.h"

namespace shop {

std::filesystem::path Shop::database() const {
  return root / store::DATABASE;
}

void Shop::addLine(const std::string& text) {
  // Without a sink, the line still reaches the day's log.
  if (events) events->addLine(text);
  daily_log.append(text, std::chrono::system_clock::to_time_t(clock()));
}

void PrintFailureNote::set(std::string reason, std::time_t when) {
  std::lock_guard<std::mutex> lock(m_);
  last_ = Failure{when, std::move(reason)};
}

std::optional<PrintFailureNote::Failure> PrintFailureNote::get() const {
  std::lock_guard<std::mutex> lock(m_);
  return last_;
}

}  // namespace shop
