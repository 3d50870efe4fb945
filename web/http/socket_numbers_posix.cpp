#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include "web/http/socket_numbers.h"

namespace web {

void keep_low_numbers_free(asio::ip::tcp::socket& sock) {
  if (sock.native_handle() >= FD_SETSIZE) return;
  asio::error_code ec;
  auto protocol = sock.local_endpoint(ec).protocol();
  if (ec) return;
  int high = ::fcntl(sock.native_handle(), F_DUPFD_CLOEXEC, FD_SETSIZE);
  if (high < 0) return;  // none free up there: it keeps its number
  sock.close(ec);
  sock.assign(protocol, high, ec);
  if (ec) ::close(high);
}

}  // namespace web
