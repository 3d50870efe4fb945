// The version text of the version tab and the stop requests of the exit.
#include <gtest/gtest.h>

#include "base/stoppable_thread.h"
#include "base/version.h"

namespace {

TEST(VersionText, ShortestDecimalWithADigitAfterThePoint) {
  const struct {
    double version;
    const char* text;
  } cases[] = {{1.7, "1.7"}, {2, "2.0"}, {1.10, "1.1"}, {1.65, "1.65"}, {10, "10.0"}, {0.5, "0.5"}};
  for (const auto& c : cases) EXPECT_EQ(version_text(c.version), c.text) << c.version;
}

TEST(StopThread, AsksARunningThreadAndSkipsAnEndedOne) {
  int requests = 0;
  bool running = true;
  StoppableThread thread{"worker", [&] { return running; }, [&] { ++requests; }};
  stop_thread(thread);
  EXPECT_EQ(requests, 1);
  running = false;
  stop_thread(thread);
  EXPECT_EQ(requests, 1);
}

}  // namespace
