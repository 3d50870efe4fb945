// The listen backlog is fixed at 5 inside the HTTP library; bursts of phones
// then wait a second for their SYN to be retried. listen() again on the bound
// socket widens it.
#pragma once

#include <httplib.h>

namespace web {

bool widen_listen_backlog(socket_t sock, int backlog);

}  // namespace web
