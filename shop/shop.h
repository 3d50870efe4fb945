// What the shop's work shares, whichever face asks for it (the web service
// or the window): the settings, the program's folder, the event lines, the
// clock, and the state of the work under way.
#pragma once

#include <atomic>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "base/daily_log.h"
#include "base/event_sink.h"
#include "base/settings.h"
#include "devices/picture.h"
#include "shop/plotter_sends.h"
#include "shop/storage_work.h"
#include "shop/thumbnail_cache.h"
#include "store/checkpoints.h"

namespace shop {

inline constexpr const char* UPLOAD_FOLDER = "photo";
inline constexpr const char* FILE_UPLOAD_FOLDER = "plt";
// What the plotter page uploads goes here, apart from the shop's own files
// in plt: an upload never replaces one of those, and the folder's limit and
// its removal of the oldest files touch uploads alone.
inline constexpr const char* PLT_UPLOADS_FOLDER = "plt/uploaded";
inline constexpr const char* NET_IMG_FOLDER = "photo/net_img";
inline constexpr const char* ICO_IMG_FOLDER = "photo/ico_img";

// The last print the printer failed, and why, for the management page.
class PrintFailureNote {
 public:
  struct Failure {
    std::time_t when = 0;
    std::string reason;
  };
  void set(std::string reason, std::time_t when);
  std::optional<Failure> get() const;

 private:
  mutable std::mutex m_;
  std::optional<Failure> last_;
};

struct Shop {
  Settings settings;
  std::filesystem::path root = ".";  // the program's folder
  EventSink* events = nullptr;
  std::atomic<int> sendPercent{0};  // progress of the plotter send
  // The time of event lines and session cookies (tests move it).
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  // How long a print's picture may take to decode (tests shorten it).
  std::chrono::milliseconds decode_time_limit = devices::DECODE_TIME_LIMIT;
  // The printer's and the plotter's state, and the event lines on disk.
  PrintFailureNote print_failure;
  PlotterSends plotter_sends;
  DailyLog daily_log;
  StorageWork storage;  // picture removal, free space
  store::Checkpoints checkpoints;  // of the jobs' commits
  ThumbnailCache thumbnails;       // of the job list

  std::filesystem::path database() const;
  std::filesystem::path path(const std::string& relative) const { return root / relative; }
  // Hands the line to the event sink and keeps it in the day's log file.
  void addLine(const std::string& text);
};

}  // namespace shop
