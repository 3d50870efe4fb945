// The socket numbers of the connections the service holds, which select()
// (the HTTP library's client, on calls to outside services) cannot watch
// from FD_SETSIZE on.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/select.h>

#include <filesystem>
#include <string>
#include <vector>

#include "loopback_socket.h"
#include "raw_request.h"
#include "test_service.h"

namespace {

size_t numbers_below_select_limit() {
  size_t n = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd"))
    n += std::stoi(entry.path().filename().string()) < FD_SETSIZE;
  return n;
}

}  // namespace

TEST(ConnectionNumbers, HeldConnectionsLeaveTheNumbersSelectCanWatchFree) {
  testsupport::TestService service;
  constexpr size_t HELD = 200;
  rlimit limit{};
  getrlimit(RLIMIT_NOFILE, &limit);
  if (limit.rlim_cur < FD_SETSIZE + 2 * HELD) GTEST_SKIP() << "the open-file limit leaves no numbers above FD_SETSIZE";

  size_t before = numbers_below_select_limit();
  std::vector<testsupport::Socket> held;
  for (size_t i = 0; i < HELD; ++i) {
    auto s = testsupport::connect_loopback(service.port(), ("127.0.5." + std::to_string(1 + i % 4)).c_str());
    ASSERT_NE(s, INVALID_SOCKET);
    held.push_back(s);
    testsupport::send_text(s, "GET /progress HTTP/1.1\r\nHost: x\r\n\r\n");
  }
  // Answered: the service has taken each in.
  for (auto s : held) {
    ASSERT_TRUE(testsupport::wait_readable(s, 10'000));
    char buf[256];
    EXPECT_GT(testsupport::receive_some(s, buf, sizeof buf), 0);
  }
  // The test's own ends are below, the service's above.
  EXPECT_LT(numbers_below_select_limit() - before, HELD + HELD / 4);
  for (auto s : held) testsupport::close_socket(s);
}
