// A thread the way out asks to stop, and the asking.
#pragma once

#include <functional>
#include <string>

// A thread as the exit sees it: whether it still runs and how to ask it to
// end. The request is cooperative; the thread's own loop observes it.
struct StoppableThread {
  std::string name;
  std::function<bool()> running;
  std::function<void()> request_stop;
};

// Asks a running thread to end and does not wait; one that has already
// ended is skipped.
void stop_thread(const StoppableThread& thread);
