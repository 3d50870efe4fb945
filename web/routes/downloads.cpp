// Downloads of stored files by name: plotter files, pictures and icons.
#include <filesystem>
#include <optional>

#include "base/path_text.h"
#include "web/formats/file_names.h"
#include "web/http/files.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// A name that leads out of the folder throws 404, while one inside it that is no regular file
// gives nullopt, so that plt_file can go on to its second folder. With the error_code a failed
// lookup counts as no file instead of throwing.
std::optional<std::filesystem::path> in_folder(const Service& svc, const char* folder, const std::string& name) {
  auto path = inside_folder(svc.path(folder), name, false);
  if (!path || !stays_inside(svc.path(folder), *path)) throw HttpError(404, "name outside its folder");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) return std::nullopt;
  return path;
}

// `name` only sets the content type and the name offered to the browser; the bytes come from
// `path`.
void send_file(Call& c, const std::optional<std::filesystem::path>& path, const std::string& name) {
  if (!path) throw std::runtime_error("no file " + name);
  c.res.set_content(read_file(*path), content_type_for(name));
  c.res.set_header("Content-Disposition", attachment_disposition(name));
}

void download_from(Call& c, const char* folder) {
  std::string name = c.req.matches[1].str();
  send_file(c, in_folder(c.svc, folder, name), name);
}

}  // namespace

// FILE_UPLOAD_FOLDER wins when both folders hold the name. A name that leads out of it throws
// before the second folder is tried.
std::optional<std::filesystem::path> plt_file(const Service& svc, const std::string& name) {
  if (auto path = in_folder(svc, FILE_UPLOAD_FOLDER, name)) return path;
  std::error_code ec;
  if (!std::filesystem::is_directory(svc.path(PLT_UPLOADS_FOLDER), ec)) return std::nullopt;
  return in_folder(svc, PLT_UPLOADS_FOLDER, name);
}

void plt_download(Call& c) {
  std::string name = c.req.matches[1].str();
  send_file(c, plt_file(c.svc, name), name);
}
void net_img(Call& c) {
  download_from(c, NET_IMG_FOLDER);
}
void ico_img(Call& c) {
  download_from(c, ICO_IMG_FOLDER);
}

}  // namespace web
