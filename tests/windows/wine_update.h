// The old version's whole update under wine, as the update tests run it.
#pragma once

#include <filesystem>
#include <string>

namespace winetest {

// Runs `command` (the program's quoted path first) in `folder` and returns
// its exit status, or -1 when it did not start or end within two minutes.
long run_program(const std::wstring& exe, std::wstring command, const std::filesystem::path& folder);

// Puts the stand-in in place of Corvanta.exe in `program` and lets it update
// itself: a signed archive (the stand-in as the new version, a page of
// 1.7 and a fresh database) from a version service on loopback, downloaded
// with each message of the topic "update" written to `progress`, checked,
// unpacked and swapped in by upgrade.bat, which then starts the new version
// (it writes started.txt in its folder). Returns the old version's status.
long update_through_signed_archive(const std::filesystem::path& program, const std::filesystem::path& progress);

}  // namespace winetest
