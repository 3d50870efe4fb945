// The job list a page at a time (/manage/jobs) and what the open page polls
// for (new held jobs, the number waiting).
#include "web/routes/job_list.h"

#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// A value given that is no whole number is the client's mistake: 400.
std::optional<long long> whole_value(const Call& c, const std::string& name) {
  auto v = c.value(name);
  if (!v || v->empty()) return std::nullopt;
  try {
    return parse_whole(*v);
  } catch (const HttpError&) {
    throw HttpError(400, "not a whole number: " + name);
  }
}

}  // namespace

// The picture goes out as a link that manage_image answers. An unset status or time becomes null,
// and `printed` is true for status 1 alone, so an unset status counts as not printed.
Json job_json(const store::ListedJob& job) {
  const store::JobRow& r = job.row;
  return {{"id", r.id},
          {"number", r.number},
          {"width", r.width},
          {"height", r.height},
          {"img", "/manage/image/" + std::to_string(r.id)},
          {"status", r.status ? Json(*r.status) : Json(nullptr)},
          {"printed", r.status == 1},
          {"removed", job.picture_removed},
          {"create_time", r.create_time ? Json(*r.create_time) : Json(nullptr)},
          {"update_time", r.update_time ? Json(*r.update_time) : Json(nullptr)}};
}

// GET /manage/jobs?before=ID|after=ID&held=1&number=N&limit=N:
// {"jobs": [...newest first], "waiting": N}.
void manage_jobs(Call& c) {
  store::JobQuery q;
  q.before_id = whole_value(c, "before");
  q.after_id = whole_value(c, "after");
  q.held_only = c.value("held").value_or("") == "1";
  // Checked while still a long long: narrowed first, 4294967297 would pass as ticket 1.
  if (auto n = whole_value(c, "number")) {
    if (*n < INT_MIN || *n > INT_MAX) throw HttpError(400, "no such ticket number");
    q.number = static_cast<int>(*n);
  }
  // Clamped before narrowing, so 0 or a negative limit gives one row and a huge one gives
  // MAX_JOB_PAGE.
  if (auto limit = whole_value(c, "limit"))
    q.limit = static_cast<int>(std::clamp<long long>(*limit, 1, store::MAX_JOB_PAGE));
  else
    q.limit = JOB_PAGE;
  Json jobs = Json::array();
  for (const auto& job : store::list_job_page(c.svc.database(), q)) jobs.push_back(job_json(job));
  // The waiting count takes none of the query's filters, so it is the same whichever page was
  // asked for.
  c.json({{"jobs", jobs}, {"waiting", store::count_waiting(c.svc.database())}});
}

}  // namespace web
