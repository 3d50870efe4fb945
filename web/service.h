// What the routes share: settings, the program's folder, the event sink, the
// progress cell and the parsed page templates.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>

#include "app/daily_log.h"
#include "app/event_sink.h"
#include "app/settings.h"
#include "devices/plotter_sends.h"
#include "web/http/folder_budget.h"
#include "web/http/login_throttle.h"
#include "web/http/store_quota.h"
#include "web/http/templates.h"
#include "web/outside/outside_client.h"
#include "web/storage_work.h"

namespace web {

inline constexpr const char* UPLOAD_FOLDER = "photo";
inline constexpr const char* FILE_UPLOAD_FOLDER = "plt";
inline constexpr const char* NET_IMG_FOLDER = "photo/net_img";
inline constexpr const char* ICO_IMG_FOLDER = "photo/ico_img";
inline constexpr const char* TEMPLATE_FOLDER = "templates";
inline constexpr const char* STATIC_FOLDER = "static";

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

struct Service {
  Settings settings;
  std::filesystem::path root = ".";  // the program's folder
  int port = 5000;
  EventSink* events = nullptr;
  std::atomic<int> sendPercent{0};  // progress of the plotter send
  FolderBudget plt_budget;          // what the uploads take of plt's bound
  Templates templates;
  // Deadline of every call to an outside service (tests shorten it).
  std::chrono::milliseconds outside_deadline = OUTSIDE_DEADLINE;
  // The time of session cookies (tests move it).
  std::function<std::chrono::system_clock::time_point()> clock = [] { return std::chrono::system_clock::now(); };
  LoginThrottle login_throttle;
  StoreQuota store_quota;  // what each address stored within the hour
  // The printer's and the plotter's state, and the event lines on disk.
  PrintFailureNote print_failure;
  devices::PlotterSends plotter_sends;
  DailyLog daily_log;
  StorageWork storage;  // picture removal, free space

  std::filesystem::path database() const;
  std::filesystem::path path(const std::string& relative) const { return root / relative; }
  // Hands the line to the event sink and keeps it in the day's log file.
  void addLine(const std::string& text);
};

}  // namespace web
