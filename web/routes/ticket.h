// The customer's ticket: a link that names one job, signed so that it
// cannot be made from a ticket number alone, and what it shows.
#pragma once

#include <optional>
#include <string>

#include "web/http/service.h"

namespace web {

// The link's value for job `id` ("17.<mac>"); empty without a secret_key,
// when no link can be given.
std::string ticket_token(const Service& svc, long long id);
// The job a token names, when its signature holds.
std::optional<long long> ticket_job(const Service& svc, const std::string& token);

}  // namespace web
