// Requests written on a plain loopback socket, for what the HTTP client
// cannot send: bodies that run past their declared length, chunked bodies
// that do not end, many large bodies at once without holding them.
#pragma once

#include <cstddef>
#include <functional>
#include <string>

#include "loopback_socket.h"

namespace testsupport {

// Sends `head`, then runs `send_body` with the socket on a thread of its own
// while this thread reads the answer: its head only, or with `whole` all of
// it until the service closes the connection. Returns what came in (empty
// when nothing came within 30 s).
std::string raw_exchange(int port, const std::string& head, const std::function<void(Socket)>& send_body,
                         bool whole = false);

// Sends n bytes of "x" in pieces of 1 MiB; stops at the first that fails.
void send_filler(Socket socket, size_t n);

// The status line of an answer.
std::string status_line(const std::string& answer);

}  // namespace testsupport
