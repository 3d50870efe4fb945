/*
 * Calls listen() again; success does not rule out a silent system cap.
 */
#include <sys/socket.h>

#include "web/http/listen_backlog.h"

namespace web {

bool widen_listen_backlog(socket_t sock, int backlog) { return ::listen(sock, backlog) == 0; }

}  // namespace web
