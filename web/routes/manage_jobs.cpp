// The job list a page at a time (/manage/jobs) and what the open page polls
// for (new held jobs, the number waiting); its thumbnails, and removing a
// held job.
#include "web/routes/manage_jobs.h"

#include "shop/job_pictures.h"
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

Json job_json(const store::ListedJob& job) {
  const store::JobRow& r = job.row;
  return {{"id", r.id},
          {"number", r.number},
          {"width", r.width},
          {"height", r.height},
          {"img", "/manage/image/" + std::to_string(r.id)},
          {"thumb", "/manage/thumb/" + std::to_string(r.id)},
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
  if (auto n = whole_value(c, "number")) {
    if (*n < INT_MIN || *n > INT_MAX) throw HttpError(400, "no such ticket number");
    q.number = static_cast<int>(*n);
  }
  if (auto limit = whole_value(c, "limit"))
    q.limit = static_cast<int>(std::clamp<long long>(*limit, 1, store::MAX_JOB_PAGE));
  else
    q.limit = JOB_PAGE;
  shop::JobPage page = shop::job_page(c.svc, q);
  Json jobs = Json::array();
  for (const auto& job : page.jobs) jobs.push_back(job_json(job));
  c.json({{"jobs", jobs}, {"waiting", page.waiting}});
}

// GET /manage/thumb/ID: the job's picture shrunk for the list, as JPEG.
void manage_thumb(Call& c) {
  long long id = parse_whole(c.req.matches[1].str());
  std::string thumb;
  try {
    thumb = shop::job_thumbnail(c.svc, id);
  } catch (const shop::JobPictureMissing& e) {
    throw HttpError(404, e.what());
  }
  // The picture of a job never changes: the browser keeps it.
  c.res.set_header("Cache-Control", "private, max-age=86400");
  c.res.set_content(std::move(thumb), "image/jpeg");
}

// POST /manage/remove_job print_id=ID: a held job and its picture gone.
void remove_job(Call& c) {
  long long id = c.whole("print_id");
  switch (shop::remove_held_job(c.svc, id)) {
    case store::HeldRemoval::removed:
      return c.json(success_answer());
    case store::HeldRemoval::printed:
      return c.json(Json{{"ret", -1}, {"info", "printed"}});
    case store::HeldRemoval::missing:
      return c.json(Json{{"ret", -1}, {"info", "no such job"}});
  }
}

}  // namespace web
