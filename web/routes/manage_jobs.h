// The management page's job list: its rows as the page and its script read
// them.
#pragma once

#include "shop/job_pages.h"
#include "web/http/json_writer.h"

namespace web {

// Rows of the list's first answer; older ones come on demand.
inline constexpr int JOB_PAGE = 50;

Json job_json(const store::ListedJob& job);

}  // namespace web
