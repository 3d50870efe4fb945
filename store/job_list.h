// The job list a page at a time: newest first, held jobs alone, a ticket
// number, and what has arrived since. Every query reads its columns from an
// index that holds them (see migration 2), never from the rows themselves.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "store/database.h"

namespace store {

// The most jobs a page of the list may ask for.
inline constexpr int MAX_JOB_PAGE = 200;

struct JobQuery {
  std::optional<long long> before_id;  // jobs listed after this one (older)
  std::optional<long long> after_id;   // jobs listed before this one (newer)
  bool held_only = false;              // status other than printed
  std::optional<int> number;           // one ticket number
  std::optional<long long> id;         // one job
  int limit = 50;                      // 1..MAX_JOB_PAGE
};

struct ListedJob {
  JobRow row;
  bool picture_removed = false;
};

// Newest first by creation time, the id breaking ties.
std::vector<ListedJob> list_job_page(const std::filesystem::path& database, const JobQuery& query);
// Jobs not yet printed.
long long count_waiting(const std::filesystem::path& database);

// Whether the job exists and still has its picture (read from the list's
// index, not from the picture itself).
bool has_picture(const std::filesystem::path& database, long long id);

enum class HeldRemoval { removed, printed, missing };
// Deletes a held job's row, picture and all. A printed job stays; the ticket
// counter is never touched, so numbers already given are not given again.
HeldRemoval remove_held_job(const std::filesystem::path& database, long long id);

}  // namespace store
