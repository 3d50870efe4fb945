// The test program's own resident memory, for tests that bound what a
// request may take.
#pragma once

namespace testsupport {

// In KiB.
long resident_kib();

}  // namespace testsupport
