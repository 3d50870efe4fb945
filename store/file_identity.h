// Which file a name stands for: two names, or one name at two times, are
// the same file when their identities are equal.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>

namespace store {

struct FileIdentity {
  std::uint64_t volume = 0;
  std::uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// nullopt when there is no such file (or it cannot be asked).
std::optional<FileIdentity> file_identity(const std::filesystem::path& file);

}  // namespace store
