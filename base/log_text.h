// Values that came from outside (a request, a file name, a port name) as
// they go into a diagnostic line: quoted, with every control character
// escaped, so a value can never end the line or start a forged one.
#pragma once

#include <string>
#include <string_view>

std::string log_text(std::string_view value);
