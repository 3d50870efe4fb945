#include "web/print_jobs.h"

#include <stdexcept>

namespace web {

// Placeholder until the printer lands.
Json get_margin(const Service&) { throw std::runtime_error("no default printer"); }

}  // namespace web
