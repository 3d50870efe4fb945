// The memory the test program holds, for tests that bound what a
// request may take.
#pragma once

namespace testsupport {

// In KiB: resident (Linux), or committed privately (Windows).
long resident_kib();

}  // namespace testsupport
