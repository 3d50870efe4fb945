/*
 * Keeps a running count of a folder's bytes under one mutex. Each `begin` needs one `end`, because
 * the folder is measured again only when no upload is active.
 */
#include "web/http/folder_budget.h"

namespace web {

namespace {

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

}  // namespace

bool is_upload_temp(const std::filesystem::path& file) {
  return file.filename().string().rfind(".upload-", 0) == 0;
}

void FolderBudget::begin(const std::filesystem::path& folder) {
  std::lock_guard lock(m_);
  if (active_++ == 0) used_ = folder_bytes(folder);
}

bool FolderBudget::take(long long bytes, long long limit) {
  std::lock_guard lock(m_);
  // The check and the addition share one lock. With 90 used and a limit of 100, 10 bytes pass and
  // 11 are refused, leaving 90.
  if (used_ + bytes > limit) return false;
  used_ += bytes;
  return true;
}

void FolderBudget::end(long long dropped, long long replaced) {
  std::lock_guard lock(m_);
  // A replaced file was counted beside its successor: 100 measured, 30 taken and 20 replaced leave
  // 110.
  used_ -= dropped + replaced;
  if (used_ < 0) used_ = 0;
  --active_;
}

long long FolderBudget::used() const {
  std::lock_guard lock(m_);
  return used_;
}

}  // namespace web
