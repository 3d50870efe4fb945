// The numbers of accepted connections kept clear of those select() can
// watch (below FD_SETSIZE): the HTTP library's client waits with select(),
// and with thousands of connections held its calls to outside services would
// otherwise find no number it can use.
#pragma once

#include <asio/ip/tcp.hpp>

namespace web {

void keep_low_numbers_free(asio::ip::tcp::socket& sock);

}  // namespace web
