// Work on the database's storage that outlasts a request: removing old
// pictures and giving their space back, one run at a time on a thread of its
// own, its state polled by the management page; and the daily round that
// removes pictures by the setting and warns of a disk running full.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <filesystem>
#include <mutex>
#include <string>
#include <thread>

namespace shop {

struct Shop;

// How often the round looks at the free space; removal runs once a day.
inline constexpr std::chrono::minutes HOUSEKEEPING_PERIOD{10};
inline constexpr std::chrono::hours AUTO_REMOVAL_PERIOD{24};

struct StorageState {
  enum class Phase { idle, removing, vacuum, done, failed };
  Phase phase = Phase::idle;
  long long removed = 0;  // jobs whose pictures were removed by the last run
  int percent = 0;        // of the current phase
  std::string error;      // when failed
};

const char* phase_name(StorageState::Phase phase);

class StorageWork {
 public:
  StorageWork() = default;
  StorageWork(const StorageWork&) = delete;
  StorageWork& operator=(const StorageWork&) = delete;
  ~StorageWork();

  // Starts removing the pictures of printed jobs older than `days` days,
  // then gives the space back. False when a run is already going.
  bool start_removal(Shop& svc, int days);
  StorageState state() const;
  // Waits for the current run (tests, the way out).
  void wait();

  // Emits an event line when the free space has fallen below the setting
  // (once, until it is above again); true while below.
  bool check_free_space(Shop& svc);

  // The round: auto removal (when set) and the free-space check.
  void start_housekeeping(Shop& svc);
  void stop_housekeeping();

 private:
  void run(Shop& svc, int days);

  mutable std::mutex m_;
  StorageState state_;
  std::thread worker_;
  bool low_space_ = false;

  std::mutex round_m_;
  std::condition_variable round_wake_;
  bool stopping_ = false;
  std::thread round_;
};

// What the management page shows of the storage: the database's size, the
// free space of its disk against the warning, and the removal under way.
struct StorageReport {
  std::uintmax_t database_bytes = 0;
  std::uintmax_t free_bytes = 0;
  std::uintmax_t warning_bytes = 0;
  bool low_space = false;
  int keep_days = 0;
  StorageState work;
};

// The storage's figures now; a free space newly below the warning also
// gives its event line (StorageWork::check_free_space).
StorageReport storage_report(Shop& shop);

// How many jobs a removal of the pictures older than `days` days would
// empty now.
long long removable_pictures(const Shop& shop, int days);

// Whether the database's disk keeps its floor of free space (the setting
// FREE_SPACE_FLOOR_MB; none when 0) with `bytes` more stored.
bool has_room_for_job(const Shop& shop, std::uintmax_t bytes);

// Writes a consistent copy of the database beside it (so on its disk), with
// or without the pictures, and returns its path; the caller removes it once
// sent.
std::filesystem::path backup_copy(const Shop& shop, bool with_pictures);

}  // namespace shop
