#include "base/daily_log.h"

#include <spdlog/spdlog.h>

#include <deque>
#include <fstream>

#include "base/event_sink.h"
#include "base/log_text.h"
#include "base/platform.h"

namespace {

constexpr std::time_t SECONDS_PER_DAY = 24 * 60 * 60;
constexpr const char* LOG_EXTENSION = ".log";

std::string day_of(std::time_t when) {
  std::tm local = local_time(when);
  char day[16];
  std::strftime(day, sizeof day, "%Y-%m-%d", &local);
  return day;
}

// A file this log made: YYYY-MM-DD.log.
bool is_day_file(const std::filesystem::path& file) {
  std::string stem = file.stem().string();
  if (file.extension() != LOG_EXTENSION || stem.size() != 10) return false;
  for (size_t i = 0; i < stem.size(); ++i)
    if (i == 4 || i == 7 ? stem[i] != '-' : (stem[i] < '0' || stem[i] > '9')) return false;
  return true;
}

}  // namespace

void DailyLog::open(std::filesystem::path folder, int keep_days) {
  std::lock_guard<std::mutex> lock(m_);
  folder_ = std::move(folder);
  keep_days_ = keep_days;
  day_.clear();
}

std::filesystem::path DailyLog::file_of(std::time_t when) const {
  return folder_ / (day_of(when) + LOG_EXTENSION);
}

void DailyLog::append(const std::string& text, std::time_t when) {
  std::lock_guard<std::mutex> lock(m_);
  if (folder_.empty()) return;
  try {
    bool new_day = false;
    if (std::string day = day_of(when); day != day_) {
      std::filesystem::create_directories(folder_);
      remove_old(when);
      day_ = day;
      new_day = true;
    }
    // Opened for each line: another day's line may come next, and a line
    // written is on disk even if the program ends without warning.
    std::ofstream out(file_of(when), std::ios::app | std::ios::binary);
    // The lines name the phones' addresses: the owner's alone to read, as
    // the database is (also a file an older version made).
    if (new_day) {
      std::error_code ignored;
      std::filesystem::permissions(file_of(when), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ignored);
    }
    out << format_event_line(text, when) << '\n';
    if (!out.flush()) throw std::runtime_error("cannot write " + file_of(when).string());
  } catch (const std::exception& e) {
    spdlog::warn("event line not kept on disk: {}", log_text(e.what()));
  }
}

void DailyLog::remove_old(std::time_t when) {
  if (keep_days_ <= 0) return;
  // Names sort as their days do.
  std::string oldest_kept = day_of(when - keep_days_ * SECONDS_PER_DAY);
  for (const auto& entry : std::filesystem::directory_iterator(folder_)) {
    const auto& file = entry.path();
    if (!is_day_file(file) || file.stem().string() >= oldest_kept) continue;
    std::error_code failed;
    if (!std::filesystem::remove(file, failed) && failed)
      spdlog::warn("cannot remove the old event log {}: {}", log_text(file.string()), failed.message());
  }
}

std::vector<std::string> DailyLog::lines_of_day(std::time_t when, size_t max_lines) const {
  std::lock_guard<std::mutex> lock(m_);
  std::deque<std::string> last;
  if (folder_.empty()) return {};
  std::ifstream in(file_of(when), std::ios::binary);
  for (std::string line; std::getline(in, line);) {
    last.push_back(std::move(line));
    if (last.size() > max_lines) last.pop_front();
  }
  return {last.begin(), last.end()};
}
