// A bound on what a folder of uploads holds, shared by the uploads into it
// that run at the same time: each takes its bytes from the budget as they
// arrive, so parallel uploads cannot all pass the same check.
#pragma once

#include <filesystem>
#include <mutex>

namespace web {

class FolderBudget {
 public:
  // An upload into `folder` starts. The first of a group that runs together
  // measures what the folder holds now (files removed by hand count from
  // then on); temporary files of uploads are not counted, theirs is taken.
  void begin(const std::filesystem::path& folder);
  // Takes `bytes` more if the folder stays within `limit`; false (taking
  // nothing) otherwise.
  bool take(long long bytes, long long limit);
  // An upload ends: `dropped` of its bytes were not kept, `replaced` bytes
  // went with a file it replaced.
  void end(long long dropped, long long replaced);

  long long used() const;

 private:
  mutable std::mutex m_;
  long long used_ = 0;
  int active_ = 0;
};

// Whether a file name is one of the temporary files uploads write to.
bool is_upload_temp(const std::filesystem::path& file);

}  // namespace web
