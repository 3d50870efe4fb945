// The address the window title and the landing page's QR code show.
#include <gtest/gtest.h>

#include "base/common.h"

// Without a probe address, the address of the default route's interface,
// read from the routing table: the one a socket towards any outside address
// would use (a documentation address; connecting a UDP socket sends
// nothing). Where no default route exists both give the loopback address.
TEST(HostAddress, WithoutAProbeAddressTheDefaultRoutesCard) {
  EXPECT_EQ(get_host_ip(""), get_host_ip("198.51.100.1"));
  EXPECT_EQ(get_host_ip("127.0.0.1"), "127.0.0.1");
}
