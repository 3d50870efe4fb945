// One loopback port for both schemes: the content store is one host name
// reached over https (cut files) and over http (pictures), so its stand-in
// must answer both on the same port. Each connection is passed on to the
// https or the http listener by its first byte (a TLS handshake starts
// with 0x16).
#pragma once

namespace standin {

// Binds 127.0.0.1:port (0 picks one): the listening socket, or -1; the
// port it got in `bound`.
int mux_bind(int port, int& bound);
// Accepts until the process ends, forwarding to the two local ports.
void mux_serve(int listen_fd, int https_port, int http_port);

}  // namespace standin
