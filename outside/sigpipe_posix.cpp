/*
 * Changes the signal mask of the constructing thread, so the object must be created and destroyed
 * on the same thread.
 */
#include <pthread.h>
#include <signal.h>
#include <time.h>

#include "outside/sigpipe.h"

namespace web {

SigpipeBlock::SigpipeBlock() {
  sigset_t pipe, old;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  if (pthread_sigmask(SIG_BLOCK, &pipe, &old) == 0) blocked_here_ = !sigismember(&old, SIGPIPE);
}

SigpipeBlock::~SigpipeBlock() {
  if (!blocked_here_) return;
  sigset_t pipe;
  sigemptyset(&pipe);
  sigaddset(&pipe, SIGPIPE);
  const timespec no_wait{0, 0};
  // Must come before the unblock, which would deliver a pending signal.
  while (sigtimedwait(&pipe, nullptr, &no_wait) == SIGPIPE) {
  }
  pthread_sigmask(SIG_UNBLOCK, &pipe, nullptr);
}

}  // namespace web
