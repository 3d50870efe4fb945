#include <cstdlib>

#include "environment.h"

namespace testsupport {

// The C runtime's copy and the process's own block both change: children
// started afterwards see the new value.
void set_env(const std::string& name, const std::string& value) {
  _putenv_s(name.c_str(), value.c_str());
}

// An empty value removes the variable.
void unset_env(const std::string& name) {
  _putenv_s(name.c_str(), "");
}

}  // namespace testsupport
