#include "web/http/socket_numbers.h"

namespace web {

// Sockets are handles on Windows, and select() takes any of them.
void keep_low_numbers_free(asio::ip::tcp::socket&) {}

}  // namespace web
