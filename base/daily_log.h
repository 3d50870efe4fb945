// The event lines kept on disk: every line also goes to a file of its day
// (logs/YYYY-MM-DD.log), so what happened yesterday is still there after the
// program ends. Files older than the days kept are removed when a new day's
// file is started. A day's file stops growing at its size limit: further
// lines of that day are counted, and the count is written when the day ends
// (or the program does).
//
// spdlog's daily_file_sink rotates by day too, but it cannot stop a day's
// file at a size and count what it then leaves out, and it removes old files
// by their number, finding them back from today until the first day without
// a file: after a day the shop was closed, older files would stay for good.
// So the rotation is ours.
#pragma once

#include <cstdint>
#include <ctime>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

inline constexpr const char* LOGS_FOLDER = "logs";
// A busy day writes a few MB; a flood of visits must not fill the disk.
inline constexpr std::uintmax_t DAILY_LOG_MAX_BYTES = 64ull << 20;

class DailyLog {
 public:
  // Off until opened: lines go nowhere.
  DailyLog() = default;
  ~DailyLog();
  DailyLog(const DailyLog&) = delete;
  DailyLog& operator=(const DailyLog&) = delete;
  // Keeps the files in `folder` (created when the first line comes) for
  // `keep_days` days, today included; 0 keeps them all.
  void open(std::filesystem::path folder, int keep_days, std::uintmax_t max_bytes = DAILY_LOG_MAX_BYTES);

  // Appends the event line as the window shows it, stamped with `when`.
  // A file that cannot be written is warned about and the line is dropped:
  // the event list must not fail for it.
  void append(const std::string& text, std::time_t when);

  // The last `max_lines` lines of the day of `when`, oldest first. Reads the
  // end of the file only, without waiting for the lines being written.
  std::vector<std::string> lines_of_day(std::time_t when, size_t max_lines) const;

  // The file of the day of `when`.
  std::filesystem::path file_of(std::time_t when) const;

 private:
  mutable std::mutex m_;
  std::filesystem::path folder_;
  int keep_days_ = 0;
  std::uintmax_t max_bytes_ = DAILY_LOG_MAX_BYTES;
  std::string day_;           // the day whose file was last written
  std::uintmax_t bytes_ = 0;  // the size of that file
  long long dropped_ = 0;     // lines of that day not written

  void remove_old(std::time_t when);
  void write_line(const std::string& line);
  void note_dropped(std::time_t when);
};
