/*
 * Makes a uniquely named folder under the system's temporary path and removes it with its content
 * when the owner goes. An empty path marks an object that owns nothing, which is how a moved-from
 * object leaves the folder to its new owner.
 */
#include "temp_folder.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace testsupport {

namespace fs = std::filesystem;

TempFolder::TempFolder(const std::string& prefix) {
  // Like mkdtemp (which Windows lacks): a random name, created only if new.
  static thread_local std::mt19937_64 random{std::random_device{}()};
  const char* letters = "abcdefghijklmnopqrstuvwxyz0123456789";
  for (int attempt = 0; attempt < 100; ++attempt) {
    std::string name = prefix + "-";
    for (int i = 0; i < 8; ++i) name += letters[random() % 36];
    fs::path candidate = fs::temp_directory_path() / name;
    std::error_code ec;
    // False without an error means that the folder exists already, so another name is tried; an
    // error would hit every name and throws below.
    if (fs::create_directory(candidate, ec)) {
      fs::permissions(candidate, fs::perms::owner_all, fs::perm_options::replace, ec);
      path_ = candidate;
      return;
    }
    if (ec) throw std::runtime_error("cannot make a folder in " + fs::temp_directory_path().string());
  }
  throw std::runtime_error("no free folder name for " + prefix);
}

TempFolder::~TempFolder() {
  remove();
}

TempFolder::TempFolder(TempFolder&& other) noexcept : path_(std::exchange(other.path_, {})) {}

TempFolder& TempFolder::operator=(TempFolder&& other) noexcept {
  if (this != &other) {
    // The folder held so far goes first, or nobody would remove it once the path is overwritten.
    remove();
    path_ = std::exchange(other.path_, {});
  }
  return *this;
}

void TempFolder::remove() noexcept {
  if (path_.empty()) return;
  std::error_code ec;  // a test's folder left behind must not fail the test
  fs::remove_all(path_, ec);
  path_.clear();
}

}  // namespace testsupport
