/*
 * Stamps event lines with the local time and prints them whole, one at a time.
 */
#include "base/event_sink.h"

#include <cstdio>
#include <mutex>

#include "base/local_stamp.h"
#include "base/platform.h"

std::string format_event_line(const std::string& text, std::time_t when) {
  return text + "   " + local_stamp(when, "%Y-%m-%d  %H:%M:%S");
}

void StdoutEventSink::addLine(const std::string& text) {
  // One lock for all sinks, taken before the time is read.
  static std::mutex order;
  std::lock_guard<std::mutex> lock(order);
  std::string line = format_event_line(text, std::time(nullptr)) + "\n";
  write_output(stdout, line);
}
