// Child programs of a test on Windows: started with the standard handles
// the test gives, and ended with the test at the latest.
#pragma once

#include <windows.h>

#include <filesystem>
#include <string>

namespace testsupport {

// `text` in double quotes, as the C runtime splits a command line.
std::wstring quoted(const std::wstring& text);
// Starts `program` with the whole `command` line in `dir` (empty: this
// process's own); null handles become NUL. Returns the process handle, or
// throws. Every child belongs to a job that ends with this process.
HANDLE start_child(const std::filesystem::path& program, const std::wstring& command, const std::filesystem::path& dir,
                   HANDLE in, HANDLE out, HANDLE err);
// One end of an anonymous pipe that a child inherits, the other end
// staying with the test: the test reads from its end when `test_reads`.
struct Pipe {
  HANDLE test = nullptr;
  HANDLE child = nullptr;
};
Pipe make_pipe(bool test_reads);

}  // namespace testsupport
