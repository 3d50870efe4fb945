#include "base/event_sink.h"

#include <cstdio>
#include <mutex>

#include "base/platform.h"

std::string format_event_line(const std::string& text, std::time_t when) {
  std::tm local = local_time(when);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d  %H:%M:%S", &local);
  return text + "   " + stamp;
}

void StdoutEventSink::addLine(const std::string& text) {
  static std::mutex order;
  std::lock_guard<std::mutex> lock(order);
  std::string line = format_event_line(text, std::time(nullptr)) + "\n";
  write_output(stdout, line);
}
