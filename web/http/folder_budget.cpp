#include "web/http/folder_budget.h"

#include <algorithm>
#include <vector>

namespace web {

namespace {

struct StoredFile {
  std::filesystem::path path;
  std::filesystem::file_time_type time;
  long long size;
};

// The folder's finished uploads, oldest first.
std::vector<StoredFile> oldest_first(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  std::vector<StoredFile> files;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code file_ec;
    if (!it->is_regular_file(file_ec) || it->is_symlink(file_ec) || is_upload_temp(it->path())) continue;
    auto time = it->last_write_time(file_ec);
    auto size = it->file_size(file_ec);
    if (!file_ec) files.push_back({it->path(), time, static_cast<long long>(size)});
  }
  std::sort(files.begin(), files.end(), [](const StoredFile& a, const StoredFile& b) { return a.time < b.time; });
  return files;
}

}  // namespace

long long folder_bytes(const std::filesystem::path& folder) {
  namespace fs = std::filesystem;
  long long total = 0;
  std::error_code ec;
  for (fs::recursive_directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code size_ec;
    // Links are not followed: what they point at is stored elsewhere.
    if (it->is_regular_file(size_ec) && !it->is_symlink(size_ec) && !is_upload_temp(it->path())) {
      auto size = it->file_size(size_ec);
      if (!size_ec) total += static_cast<long long>(size);
    }
  }
  return total;
}

bool is_upload_temp(const std::filesystem::path& file) {
  return file.filename().string().rfind(".upload-", 0) == 0;
}

void FolderBudget::begin(const std::filesystem::path&) {
  std::lock_guard lock(m_);
  if (active_++ == 0) arriving_ = 0;
}

bool FolderBudget::take(long long bytes, long long limit) {
  std::lock_guard lock(m_);
  if (arriving_ + bytes > limit) return false;
  arriving_ += bytes;
  return true;
}

void FolderBudget::end(long long dropped, long long) {
  std::lock_guard lock(m_);
  arriving_ = std::max(0LL, arriving_ - dropped);
  --active_;
}

void FolderBudget::kept(const std::filesystem::path& file, long long limit) {
  std::lock_guard lock(m_);
  std::error_code ec;
  auto size = std::filesystem::file_size(file, ec);
  if (!ec) arriving_ = std::max(0LL, arriving_ - static_cast<long long>(size));
  // What the folder holds now, counted afresh: files removed by hand count
  // at once, and nothing is counted twice.
  auto files = oldest_first(file.parent_path());
  long long held = 0;
  for (const auto& f : files) held += f.size;
  // A file that cannot be removed (open elsewhere, on Windows) is passed.
  for (const auto& old : files) {
    if (held + arriving_ <= limit) break;
    if (old.path != file && std::filesystem::remove(old.path, ec)) held -= old.size;
  }
}

}  // namespace web
