// Where an update puts things: the new version is unpacked beside the
// program's folder, and after the swap it lives in the top folder's
// "PrinterProgram", whatever the old folder was called.
#pragma once

#include <filesystem>

namespace update {

inline constexpr const char* UNPACK_FOLDER = "PrintTest";
inline constexpr const char* NEW_PROGRAM_FOLDER = "PrinterProgram";
inline constexpr const char* ARCHIVE_FILE = "test.zip";

struct UpdatePaths {
  std::filesystem::path program;      // the running program's folder
  std::filesystem::path top;          // its parent
  std::filesystem::path print_test;   // top / PrintTest
  std::filesystem::path new_program;  // top / PrinterProgram
  std::filesystem::path archive;      // program / test.zip
};

// All absolute; `program_folder` is normally the working directory.
UpdatePaths update_paths(const std::filesystem::path& program_folder);

}  // namespace update
