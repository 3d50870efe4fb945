// A bound on what a folder of uploads holds, shared by the uploads into it
// that run at the same time: each takes its bytes from the budget as they
// arrive, so parallel uploads cannot all pass the same check. When the bound
// is reached, the folder's oldest files make room: it holds uploads only.
#pragma once

#include <filesystem>
#include <mutex>

namespace web {

class FolderBudget {
 public:
  // An upload into `folder` starts.
  void begin(const std::filesystem::path& folder);
  // Takes `bytes` more for an upload under way if the uploads under way
  // together stay within `limit`; false (taking nothing) otherwise. The
  // files already kept do not count here: they make room once an upload is
  // kept (kept()), so that one refused removes nothing. Meanwhile the
  // folder holds at most twice `limit`.
  bool take(long long bytes, long long limit);
  // An upload ends: `dropped` of its bytes were not kept. (What a file it
  // replaced held is no longer in the folder when kept() counts it.)
  void end(long long dropped, long long replaced);
  // An upload was kept as `file`: the oldest other files of its folder are
  // removed until the folder holds no more than `limit` with the uploads
  // still under way.
  void kept(const std::filesystem::path& file, long long limit);

 private:
  std::mutex m_;
  long long arriving_ = 0;  // what the uploads under way have taken
  int active_ = 0;
};

// Whether a file name is one of the temporary files uploads write to.
bool is_upload_temp(const std::filesystem::path& file);

// What the files of `folder` and its subfolders hold, temporary files of
// uploads and links left out.
long long folder_bytes(const std::filesystem::path& folder);

}  // namespace web
