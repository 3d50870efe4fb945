// A moment as local date and time text.
#pragma once

#include <ctime>
#include <string>

// `when` in local time as std::strftime writes it with `format`, for
// example "%Y-%m-%d %H:%M:%S" (thread-safe; at most 63 bytes).
std::string local_stamp(std::time_t when, const char* format);
