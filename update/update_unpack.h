// Unpacking an update archive. Entry names come from the archive as they
// are, so each is mapped to a path inside the target folder before anything
// is written, and no entry becomes a link.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

namespace update {

// The '/'-separated relative path an entry is unpacked to: "/" and "\" both
// separate, a drive prefix and empty, "." and ".." parts are dropped, and
// characters Windows forbids in names become "_". Empty when nothing is left.
// "../x" -> "x", "C:\x" -> "x", "a\..\..\b" -> "a/b".
std::string entry_target(std::string_view name);

// Unpacks every entry of the ZIP file `archive` into `folder` (created when
// missing). Links are written as plain files holding the link text. Throws
// with the reason when the archive cannot be read or a file not written.
void unpack_archive(const std::filesystem::path& archive, const std::filesystem::path& folder);

}  // namespace update
