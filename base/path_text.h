// Paths made from the program's text and text made from paths. The program's
// text is UTF-8 everywhere (requests, settings, the command line); on Windows
// a path is UTF-16, and std::filesystem would read a narrow string in the
// ANSI code page. Every path from text goes through here.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

// Throws std::runtime_error for text that is not valid UTF-8 (Windows).
std::filesystem::path path_of(std::string_view utf8);

// The path as UTF-8 text, for messages, listings and libraries that take
// UTF-8 file names (SQLite).
std::string text_of(const std::filesystem::path& path);
