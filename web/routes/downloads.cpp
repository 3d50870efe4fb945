// Downloads of stored files by name: plotter files, pictures and icons.
#include <filesystem>

#include "base/path_text.h"
#include "web/formats/file_names.h"
#include "web/http/files.h"
#include "web/http/http_error.h"
#include "web/routes/routes.h"

namespace web {

namespace {

void download_from(Call& c, const char* folder) {
  std::string name = c.req.matches[1].str();
  auto path = inside_folder(c.svc.path(folder), name, false);
  if (!path || !stays_inside(c.svc.path(folder), *path)) throw HttpError(404, "name outside its folder");
  std::error_code ec;
  if (!std::filesystem::is_regular_file(*path, ec)) throw std::runtime_error("no file " + text_of(*path));
  c.res.set_content(read_file(*path), content_type_for(name));
  c.res.set_header("Content-Disposition", attachment_disposition(name));
}

}  // namespace

void plt_download(Call& c) {
  download_from(c, FILE_UPLOAD_FOLDER);
}
void net_img(Call& c) {
  download_from(c, NET_IMG_FOLDER);
}
void ico_img(Call& c) {
  download_from(c, ICO_IMG_FOLDER);
}

}  // namespace web
