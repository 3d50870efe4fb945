// Where the event lines of the web service go: the window's event list, or
// standard output when the program runs without a window.
#pragma once

#include <ctime>
#include <string>

class EventSink {
 public:
  virtual ~EventSink() = default;
  // May be called from any thread; lines appear in the order of the calls,
  // each stamped with the local time of its call.
  virtual void addLine(const std::string& text) = 0;
};

// The text, three blanks and the local date and time ("%Y-%m-%d  %H:%M:%S").
std::string format_event_line(const std::string& text, std::time_t when);

class StdoutEventSink : public EventSink {
 public:
  void addLine(const std::string& text) override;
};
