// Files that a power cut cannot lose or tear once these calls return.
#pragma once

#include <cstdio>
#include <filesystem>
#include <string_view>

// Waits until the file's content is on the disk (fsync; FlushFileBuffers).
void sync_file(const std::filesystem::path& file);

// The same for a file being written through `f`, what it buffers first:
// no second opening of the file.
void sync_stream(std::FILE* f);

// Waits until the folder's entries (names made, renamed, removed) are on the
// disk. POSIX: fsync of the folder. Windows has no such call for a folder:
// it does nothing there, and durable_rename writes the rename through itself.
void sync_folder(const std::filesystem::path& folder);

// Renames `from` over `to` (replacing it) and waits until the rename is on
// the disk: after a power cut the file is found under one of the two names.
void durable_rename(const std::filesystem::path& from, const std::filesystem::path& to);

// Writes `bytes` as the whole content of `file`, or leaves `file` as it was:
// written beside it first, synced, then renamed over it. `owner_only`: the
// file can be read by its owner only, from before the first byte goes in.
void write_file_durably(const std::filesystem::path& file, std::string_view bytes, bool owner_only = false);
