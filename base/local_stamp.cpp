/*
 * Formats into a fixed stack buffer; a result that does not fit comes back empty.
 */
#include "base/local_stamp.h"

#include "base/platform.h"

std::string local_stamp(std::time_t when, const char* format) {
  std::tm local = local_time(when);
  char stamp[64];
  return std::string(stamp, std::strftime(stamp, sizeof stamp, format, &local));
}
