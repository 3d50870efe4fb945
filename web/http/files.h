// Serving files from the program's folders without leaving them.
#pragma once

#include <filesystem>
#include <optional>
#include <string>

namespace web {

// A content type from the file name's extension; application/octet-stream
// for an unknown one.
std::string content_type_for(const std::string& filename);

// The path of `name` inside `folder`, or nullopt when the name would lead
// outside it: a parent reference, an absolute path, a drive or NUL, or (for
// a plain file name, `subfolders` false) any path separator of either kind.
std::optional<std::filesystem::path> inside_folder(const std::filesystem::path& folder, const std::string& name,
                                                   bool subfolders);

// Whether `path`, with every link along it followed, still lies inside
// `folder` (itself resolved the same way). A name can be clean and still
// lead out through a link someone put in a served folder.
bool stays_inside(const std::filesystem::path& folder, const std::filesystem::path& path);

std::string read_file(const std::filesystem::path& path);

}  // namespace web
