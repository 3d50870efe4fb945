/*
 * Removes old pictures on one thread, repeats the storage checks on another, and answers questions
 * about disk space. start_removal sets the state to removing and hands over to run, which goes on
 * to vacuum and ends in done or failed, while state() gives pollers a copy. The housekeeping loop
 * goes through the same start_removal and check_free_space. m_ guards state_, worker_ and
 * low_space_; round_m_ serves the loop's stop flag. Both threads hold a reference to the Shop,
 * which must outlive them.
 */
#include "shop/storage_work.h"

#include <spdlog/spdlog.h>

#include <atomic>

#include "base/language.h"
#include "shop/shop.h"
#include "store/backup.h"
#include "store/disk_space.h"
#include "store/picture_removal.h"

namespace shop {

namespace {

constexpr std::uintmax_t MB = 1u << 20;

// An event line's text in the current language.
const std::string& event_text(const char* key) {
  for (const auto& page : language::page_texts)
    if (page.page == "manage_storage") return page.tables.at(language::lang().id)[key];
  throw std::logic_error("no storage texts");
}

}  // namespace

const char* phase_name(StorageState::Phase phase) {
  switch (phase) {
    case StorageState::Phase::removing:
      return "removing";
    case StorageState::Phase::vacuum:
      return "vacuum";
    case StorageState::Phase::done:
      return "done";
    case StorageState::Phase::failed:
      return "failed";
    default:
      return "idle";
  }
}

// The round stops first because it can start another removal; only then does waiting for the
// worker leave no thread running.
StorageWork::~StorageWork() {
  stop_housekeeping();
  wait();
}

bool StorageWork::start_removal(Shop& svc, int days) {
  std::lock_guard<std::mutex> lock(m_);
  if (state_.phase == StorageState::Phase::removing || state_.phase == StorageState::Phase::vacuum) return false;
  // A finished thread stays joinable until joined, and assigning over a joinable std::thread ends
  // the program.
  if (worker_.joinable()) worker_.join();
  state_ = {StorageState::Phase::removing, 0, 0, {}};
  worker_ = std::thread([this, &svc, days] { run(svc, days); });
  return true;
}

void StorageWork::run(Shop& svc, int days) {
  try {
    long long removed = store::remove_old_pictures(svc.database(), days, [this](long long done, long long total) {
      std::lock_guard<std::mutex> lock(m_);
      // Multiplied before dividing, since integer division would otherwise give 0 until the end:
      // 50 of 200 gives 25.
      state_.percent = static_cast<int>(done * 100 / total);
    });
    {
      // This scope lets go of m_ before give_back_space, whose progress callback locks it again.
      std::lock_guard<std::mutex> lock(m_);
      state_.removed = removed;
      state_.phase = StorageState::Phase::vacuum;
      state_.percent = 0;
    }
    store::give_back_space(svc.database(), [this](int percent) {
      std::lock_guard<std::mutex> lock(m_);
      state_.percent = percent;
    });
    std::lock_guard<std::mutex> lock(m_);
    state_.phase = StorageState::Phase::done;
    state_.percent = 100;
    svc.addLine(event_text("eventRemoved") + std::to_string(removed));
  } catch (const std::exception& e) {
    spdlog::warn("removing old pictures failed: {}", e.what());
    std::lock_guard<std::mutex> lock(m_);
    state_.phase = StorageState::Phase::failed;
    state_.error = e.what();
  }
}

StorageState StorageWork::state() const {
  std::lock_guard<std::mutex> lock(m_);
  return state_;
}

void StorageWork::wait() {
  // The thread is moved out under the lock but joined outside it, because run needs m_ to finish.
  std::thread t;
  {
    std::lock_guard<std::mutex> lock(m_);
    t = std::move(worker_);
  }
  if (t.joinable()) t.join();
}

bool StorageWork::check_free_space(Shop& svc) {
  auto figures = store::disk_figures(svc.database());
  bool low = figures.free_bytes < static_cast<std::uintmax_t>(svc.settings.FREE_SPACE_WARNING_MB) * MB;
  bool warn;
  {
    std::lock_guard<std::mutex> lock(m_);
    // Only the step from enough to low warns: with a warning level of 500 MB, readings of 600,
    // 400, 300, 600 and 400 warn at the second and fifth.
    warn = low && !low_space_;
    low_space_ = low;
  }
  if (warn)
    svc.addLine(event_text("eventLowSpace") + std::to_string(figures.free_bytes / MB) + " MB < " +
                std::to_string(svc.settings.FREE_SPACE_WARNING_MB) + " MB");
  return low;
}

void StorageWork::start_housekeeping(Shop& svc) {
  stopping_ = false;
  round_ = std::thread([this, &svc] {
    auto next_removal = std::chrono::steady_clock::now();
    std::unique_lock<std::mutex> lock(round_m_);
    while (!stopping_) {
      lock.unlock();
      try {
        check_free_space(svc);
        if (svc.settings.PICTURE_KEEP_DAYS > 0 && std::chrono::steady_clock::now() >= next_removal) {
          start_removal(svc, svc.settings.PICTURE_KEEP_DAYS);
          next_removal += AUTO_REMOVAL_PERIOD;
        }
      } catch (const std::exception& e) {
        spdlog::warn("storage round: {}", e.what());
      }
      lock.lock();
      // The predicate is tested before sleeping, so a stop requested while the round was working
      // ends the loop at once instead of after a full period.
      round_wake_.wait_for(lock, HOUSEKEEPING_PERIOD, [this] { return stopping_; });
    }
  });
}

void StorageWork::stop_housekeeping() {
  {
    std::lock_guard<std::mutex> lock(round_m_);
    stopping_ = true;
  }
  round_wake_.notify_all();
  if (round_.joinable()) round_.join();
}

StorageReport storage_report(Shop& svc) {
  auto figures = store::disk_figures(svc.database());
  StorageReport report;
  report.database_bytes = figures.database_bytes;
  report.free_bytes = figures.free_bytes;
  report.warning_bytes = static_cast<std::uintmax_t>(svc.settings.FREE_SPACE_WARNING_MB) * MB;
  // This shares low_space_ with the round, so a drop first seen here is not announced again there.
  report.low_space = svc.storage.check_free_space(svc);
  report.keep_days = svc.settings.PICTURE_KEEP_DAYS;
  report.work = svc.storage.state();
  return report;
}

long long removable_pictures(const Shop& shop, int days) {
  return store::count_removable_pictures(shop.database(), days);
}

bool has_room_for_job(const Shop& shop, std::uintmax_t bytes) {
  auto floor = static_cast<std::uintmax_t>(shop.settings.FREE_SPACE_FLOOR_MB) * MB;
  if (floor == 0) return true;
  // With a floor of 500 MB, a job of 20 MB needs at least 520 MB free.
  return store::disk_figures(shop.database()).free_bytes >= floor + bytes;
}

std::filesystem::path backup_copy(const Shop& svc, bool with_pictures) {
  // The counter keeps names apart when two copies start on the same clock tick; backup_database
  // throws if the file exists.
  static std::atomic<unsigned> counter{0};
  auto file = svc.database().parent_path() /
              ("backup-" + std::to_string(std::chrono::system_clock::now().time_since_epoch().count()) + "-" +
               std::to_string(counter++) + ".tmp");
  store::backup_database(svc.database(), file, with_pictures);
  return file;
}

}  // namespace shop
