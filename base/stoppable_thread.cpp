#include "base/stoppable_thread.h"

void stop_thread(const StoppableThread& thread) {
  if (thread.running && !thread.running()) return;
  if (thread.request_stop) thread.request_stop();
}
