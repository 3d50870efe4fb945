#include <filesystem>

#include "app/path_text.h"
#include "web/http/files.h"
#include "web/http/http_error.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

void static_file(Call& c) {
  const std::string name = c.req.matches[1].str();
  // Made from the language tables, not read from the folder.
  if (name == TEXTS_SCRIPT) return c.res.set_content(texts_script(), content_type_for(name));
  auto path = inside_folder(c.svc.path(STATIC_FOLDER), name, true);
  std::error_code ec;
  if (!path || !stays_inside(c.svc.path(STATIC_FOLDER), *path) || !std::filesystem::is_regular_file(*path, ec))
    throw HttpError(404);
  c.res.set_content(read_file(*path), content_type_for(text_of(path->filename())));
}

}  // namespace web
