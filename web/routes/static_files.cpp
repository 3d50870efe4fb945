#include <charconv>
#include <filesystem>

#include "base/path_text.h"
#include "web/http/files.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// A page view within this time takes the scripts and styles from the
// browser's cache; after it, a conditional request each, answered 304 while
// the file is unchanged. An update's new files are taken at the latest this
// long after it.
constexpr const char* STATIC_CACHE_CONTROL = "max-age=300";

// An entity tag of two numbers: "size-time" in hexadecimal.
std::string entity_tag(std::uintmax_t a, std::uintmax_t b) {
  char text[64] = "\"";
  char* end = std::to_chars(text + 1, text + sizeof text, a, 16).ptr;
  *end++ = '-';
  end = std::to_chars(end, text + sizeof text - 1, b, 16).ptr;
  *end++ = '"';
  return std::string(text, end);
}

// Whether If-None-Match names the tag: "*" or one of a comma-separated list,
// weak ones (W/) compared by their tag alone.
bool none_match_names(const std::string& header, const std::string& etag) {
  size_t start = 0;
  while (start <= header.size()) {
    size_t end = header.find(',', start);
    if (end == std::string::npos) end = header.size();
    std::string tag = header.substr(start, end - start);
    tag.erase(0, tag.find_first_not_of(" \t"));
    tag.erase(tag.find_last_not_of(" \t") + 1);
    if (tag.rfind("W/", 0) == 0) tag.erase(0, 2);
    if (tag == "*" || tag == etag) return true;
    start = end + 1;
  }
  return false;
}

// Answers 304 when the request already holds this version; true then.
bool not_modified(Call& c, const std::string& etag) {
  c.res.set_header("ETag", etag);
  c.res.set_header("Cache-Control", STATIC_CACHE_CONTROL);
  if (!c.req.has_header("If-None-Match") || !none_match_names(c.req.get_header_value("If-None-Match"), etag))
    return false;
  c.res.status = 304;
  return true;
}

}  // namespace

void static_file(Call& c) {
  const std::string name = c.req.matches[1].str();
  auto path = inside_folder(c.svc.path(STATIC_FOLDER), name, true);
  std::error_code ec;
  if (!path || !stays_inside(c.svc.path(STATIC_FOLDER), *path) || !std::filesystem::is_regular_file(*path, ec))
    throw HttpError(404);
  // The file's size and time of change tell one version from another.
  auto size = std::filesystem::file_size(*path, ec);
  auto changed = std::filesystem::last_write_time(*path, ec);
  if (!ec) {
    auto ticks = static_cast<std::uintmax_t>(changed.time_since_epoch().count());
    if (not_modified(c, entity_tag(size, ticks))) return;
  }
  c.res.set_content(read_file(*path), content_type_for(text_of(path->filename())));
}

// Browsers ask for /favicon.ico on every page: the shop's icon, drawn.
void favicon(Call& c) {
  auto path = c.svc.path(STATIC_FOLDER) / "favicon.svg";
  std::error_code ec;
  if (!std::filesystem::is_regular_file(path, ec)) throw HttpError(404);
  c.res.set_header("Cache-Control", "max-age=86400");
  c.res.set_content(read_file(path), "image/svg+xml");
}

}  // namespace web
