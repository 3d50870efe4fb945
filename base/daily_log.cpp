#include "base/daily_log.h"

#include <spdlog/spdlog.h>

#include <algorithm>
#include <deque>
#include <fstream>

#include "base/event_sink.h"
#include "base/local_stamp.h"
#include "base/log_text.h"

namespace {

constexpr std::time_t SECONDS_PER_DAY = 24 * 60 * 60;
constexpr const char* LOG_EXTENSION = ".log";

std::string day_of(std::time_t when) {
  return local_stamp(when, "%Y-%m-%d");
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

DailyLog::~DailyLog() {
  std::lock_guard<std::mutex> lock(m_);
  try {
    note_dropped(std::time(nullptr));
  } catch (const std::exception& e) {
    spdlog::warn("event line not kept on disk: {}", log_text(e.what()));
  }
}

void DailyLog::open(std::filesystem::path folder, int keep_days, std::uintmax_t max_bytes) {
  std::lock_guard<std::mutex> lock(m_);
  folder_ = std::move(folder);
  keep_days_ = keep_days;
  max_bytes_ = max_bytes;
  day_.clear();
  dropped_ = 0;
}

// Appends to the file of day_.
void DailyLog::write_line(const std::string& line) {
  // Opened for each line: another day's line may come next, and a line
  // written is on disk even if the program ends without warning.
  auto file = folder_ / (day_ + LOG_EXTENSION);
  std::ofstream out(file, std::ios::app | std::ios::binary);
  out << line << '\n';
  if (!out.flush()) throw std::runtime_error("cannot write " + file.string());
  bytes_ += line.size() + 1;
}

void DailyLog::note_dropped(std::time_t when) {
  if (folder_.empty() || dropped_ == 0) return;
  write_line(
      format_event_line(std::to_string(dropped_) + " more event lines of this day were counted, not written", when));
  dropped_ = 0;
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
      if (!day_.empty()) note_dropped(when);
      std::filesystem::create_directories(folder_);
      remove_old(when);
      day_ = day;
      new_day = true;
      std::error_code none;
      auto size = std::filesystem::file_size(file_of(when), none);
      bytes_ = none ? 0 : size;
      dropped_ = 0;
    }
    std::string line = format_event_line(text, when);
    if (bytes_ + line.size() + 1 > max_bytes_) {
      if (dropped_++ == 0)
        write_line(
            format_event_line("the event log of this day reached its size limit: further lines are "
                              "counted, not written",
                              when));
    } else {
      write_line(line);
    }
    // The lines name the phones' addresses: the owner's alone to read, as
    // the database is (also a file an older version made).
    if (new_day) {
      std::error_code ignored;
      std::filesystem::permissions(file_of(when), std::filesystem::perms::owner_read | std::filesystem::perms::owner_write,
                                   std::filesystem::perm_options::replace, ignored);
    }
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
  std::filesystem::path file;
  {
    std::lock_guard<std::mutex> lock(m_);
    if (folder_.empty()) return {};
    file = file_of(when);
  }
  // Back from the end a block at a time until enough lines are in. A line
  // being written has no end of line yet and is left out.
  constexpr std::streamoff BLOCK = 64 * 1024;
  std::ifstream in(file, std::ios::binary | std::ios::ate);
  if (!in) return {};
  std::streamoff end = in.tellg(), start = end;
  std::string tail;
  size_t ends = 0;  // of lines in the tail
  while (start > 0 && ends <= max_lines) {
    std::streamoff step = std::min(BLOCK, start);
    start -= step;
    std::string block(static_cast<size_t>(step), '\0');
    in.seekg(start);
    if (!in.read(block.data(), step)) return {};
    ends += static_cast<size_t>(std::count(block.begin(), block.end(), '\n'));
    tail.insert(0, block);
  }
  std::deque<std::string> last;
  size_t from = 0;
  if (start > 0) from = tail.find('\n') + 1;  // the first line is cut
  for (size_t nl; (nl = tail.find('\n', from)) != std::string::npos; from = nl + 1) {
    last.push_back(tail.substr(from, nl - from));
    if (last.size() > max_lines) last.pop_front();
  }
  return {last.begin(), last.end()};
}
