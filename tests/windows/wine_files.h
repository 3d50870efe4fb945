// Files and waits the Windows tests share.
#pragma once

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>

namespace winetest {

// A file in the folder of the running test program.
std::filesystem::path beside_this_program(const wchar_t* name);
std::string read_all(const std::filesystem::path& file);
// Writes `text`, making the folders on the way.
void write(const std::filesystem::path& file, const std::string& text);
std::string utf8(const std::filesystem::path& path);
// Polls `done` every 100 ms; false once `limit` has passed without it.
bool wait_until(const std::function<bool()>& done, std::chrono::seconds limit);

// Removes a folder and everything in it, waiting up to `limit` for files
// that a program still holds open. mingw's std::filesystem::remove_all
// loops for ever on an entry it cannot remove.
bool remove_tree(const std::filesystem::path& folder, std::chrono::seconds limit);

}  // namespace winetest
