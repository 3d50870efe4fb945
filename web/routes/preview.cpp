// Outline previews of cut files from the content store, for the print and
// card pages.
#include <string_view>

#include "base/base64.h"
#include "outside/outside_client.h"
#include "web/http/http_error.h"
#include "web/preview/blt_cipher.h"
#include "web/preview/plt_render.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// The canvas grows with width × height (3 pixels per millimetre each way);
// 1000 mm is more than any film or card the shop prints.
constexpr long long MIN_PRINT_MM = 1;
constexpr long long MAX_PRINT_MM = 1000;

using Renderer = Preview (*)(std::string_view, int, int);

bool ends_with(const std::string& text, std::string_view tail) {
  return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

void answer_preview(Call& c, Renderer render) {
  // Every value must be present (400) before any of them is read as a
  // number (500), and all of it before the store is asked.
  std::string file = c.required("file");
  std::string width_text = c.required("width");
  std::string height_text = c.required("height");
  long long width = parse_whole(width_text);
  long long height = parse_whole(height_text);
  if (width < MIN_PRINT_MM || width > MAX_PRINT_MM || height < MIN_PRINT_MM || height > MAX_PRINT_MM)
    throw HttpError(500, "print size out of bounds");

  const Settings& settings = c.svc.settings;
  const bool encrypted = ends_with(file, ".blt");
  const std::string* key = encrypted ? &settings.require("BLT_KEY") : nullptr;
  std::string url = "https://" + settings.require("MODEL_STORE_HOST") + "/model/" + url_path_encode(file);
  OutsideAnswer answer = outside_get(settings, url, c.svc.outside_deadline);
  std::string data = encrypted ? decrypt_blt(answer.body, *key) : std::move(answer.body);

  c.json(preview_json(render(data, static_cast<int>(width), static_cast<int>(height))));
}

}  // namespace

Json preview_json(const Preview& preview) {
  Json j = Json::object();
  j["width"] = preview.width;
  j["height"] = preview.height;
  j["data"] = "data:image/png;base64," + base64_encode(preview.png);
  return j;
}

void pltfile(Call& c) {
  answer_preview(c, plot_plt);
}

void card_img(Call& c) {
  answer_preview(c, plot_card);
}

}  // namespace web
