// The test program's own environment variables, which the code under test
// and the programs a test starts read.
#pragma once

#include <string>

namespace testsupport {

void set_env(const std::string& name, const std::string& value);
void unset_env(const std::string& name);

}  // namespace testsupport
