// The few socket calls the server's own connection loop needs beyond what
// the HTTP library exports (its reads and writes, see connection_stream).
#pragma once

#include <httplib.h>

#include <string>

namespace web {

// True when the socket has something to read (or has been closed) within
// `ms` milliseconds.
bool wait_readable(socket_t sock, int ms);
// True when the socket takes more to send within `ms` milliseconds.
bool wait_writable(socket_t sock, int ms);
// The numeric address and port of the other end (peer) or of ours.
bool socket_address(socket_t sock, bool peer, std::string& ip, int& port);
// Sends what the socket takes now (at least a byte unless it fails); a
// closed peer is an error, never a signal.
ssize_t send_some(socket_t sock, const char* data, size_t size);
// Ends sending: the other end reads what was sent, then the end.
void end_sending(socket_t sock);
// Ends both directions, before the socket is closed.
void end_connection(socket_t sock);

}  // namespace web
