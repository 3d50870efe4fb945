/*
 * Empty bodies let shared callers use the class without platform checks.
 */
#include "outside/sigpipe.h"

namespace web {

SigpipeBlock::SigpipeBlock() {}
SigpipeBlock::~SigpipeBlock() {}

}  // namespace web
