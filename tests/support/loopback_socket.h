// Plain loopback sockets, for tests that write what the HTTP client cannot
// send, or play a server that misbehaves on purpose.
#pragma once

#include <httplib.h>

#include <cstddef>
#include <string_view>

namespace testsupport {

using Socket = socket_t;

// A connection to `port` on 127.0.0.1, made from the loopback address
// `source` when given (127.0.0.2, ... stand for other machines);
// INVALID_SOCKET when it cannot be made.
Socket connect_loopback(int port, const char* source = nullptr);
// Binds a socket that has not connected yet to the loopback address `source`.
bool bind_source(Socket sock, const char* source);
// A socket listening on a free loopback port, which `port` receives.
Socket listen_loopback(int& port, int backlog = 16);
// True when a listener on every address could take `port` now.
bool port_is_free(int port);
// The next connection; INVALID_SOCKET once the listener is shut down.
Socket accept_connection(Socket listener);

// Sends all of `data`; false when the connection fails (never a signal).
bool send_text(Socket sock, std::string_view data);
// What one receive gives: the count, 0 at the end, below 0 on failure.
long receive_some(Socket sock, char* buffer, std::size_t size);
// True when something can be read (or the end has come) within `ms`.
bool wait_readable(Socket sock, int ms);
// Receives wait at most `seconds`, then fail.
void limit_receive_wait(Socket sock, int seconds);
// Ends both directions: calls waiting on the socket return.
void shut_down(Socket sock);
// Ends the sending direction only: the peer reads the end, and its answer
// can still be received.
void end_sending(Socket sock);
void close_socket(Socket sock);

}  // namespace testsupport
