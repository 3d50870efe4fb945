// A new empty temporary folder for a test, removed with all it holds when
// the object goes; the one way tests make and remove their folders.
#pragma once

#include <filesystem>
#include <string>

namespace testsupport {

class TempFolder {
 public:
  // The folder's name starts with `prefix`, so that one left behind by a
  // killed test says where it came from.
  explicit TempFolder(const std::string& prefix = "corvanta");
  ~TempFolder();
  TempFolder(TempFolder&& other) noexcept;
  TempFolder& operator=(TempFolder&& other) noexcept;
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::filesystem::path& path() const { return path_; }
  operator const std::filesystem::path&() const { return path_; }
  std::filesystem::path operator/(const std::filesystem::path& name) const { return path_ / name; }
  std::string string() const { return path_.string(); }

 private:
  void remove() noexcept;
  std::filesystem::path path_;
};

}  // namespace testsupport
