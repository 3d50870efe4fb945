// Pictures of old printed jobs removed, and the space they took given back
// to the disk. The jobs' rows stay: number, sizes and times.
#pragma once

#include <filesystem>
#include <functional>

namespace store {

// Jobs whose pictures are emptied in one transaction: a print waiting for
// the write lock waits for one batch, never for the whole removal.
inline constexpr int REMOVAL_BATCH = 50;
// Free pages given back per transaction, for the same reason.
inline constexpr int VACUUM_BATCH_PAGES = 2048;

// Empties the pictures of printed jobs created more than `days` days ago
// (held jobs are never touched) and marks them removed. `progress(done,
// total)` is called after each batch. Returns the number of jobs.
long long remove_old_pictures(const std::filesystem::path& database, int days,
                              const std::function<void(long long, long long)>& progress = {});

// How many jobs remove_old_pictures(days) would empty now.
long long count_removable_pictures(const std::filesystem::path& database, int days);

// Gives the database's free pages back to the disk. A database that keeps
// no free-page map yet (one made before this program) gets one through a
// single full VACUUM, which holds the write lock throughout; later calls
// move pages a batch at a time. `progress(percent)` from 0 to 100.
void give_back_space(const std::filesystem::path& database, const std::function<void(int)>& progress = {});

}  // namespace store
