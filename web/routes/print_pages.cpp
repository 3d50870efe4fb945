// The three print pages: the customer's design editor with the printer's
// offsets and the list of ready-made pictures.
#include <spdlog/spdlog.h>

#include "base/language.h"
#include "base/log_text.h"
#include "outside/outside_client.h"
#include "web/routes/print_jobs.h"
#include "web/routes/relays.h"
#include "web/routes/routes.h"

namespace web {

namespace {

// JSON for a <script type="application/json"> block. "<" can stand only
// inside JSON strings, where \u003c reads back the same; without it a value
// could hold "</script>" or "<!--" and end or upset the block.
std::string script_json(const Json& value) {
  std::string text = to_json(value);
  std::string out;
  out.reserve(text.size());
  for (char ch : text) {
    if (ch == '<')
      out += "\\u003c";
    else
      out += ch;
  }
  return out;
}

void print_page_for(Call& c, const std::string& route, const std::string& template_name, bool with_lang) {
  // Written first, so the visit is listed even when a later step fails.
  c.svc.addLine(route + " 被访问，来源:" + c.peer());
  // Without the picture service the page still works with the customer's
  // own pictures; it says that the shop's are unavailable, with a retry.
  Json net_img = Json::object();
  bool images_unavailable = false;
  try {
    OutsideAnswer images = outside_post(c.svc.settings, image_list_url(c.svc), {}, c.svc.outside_deadline);
    net_img = Json::parse(images.body);
  } catch (const std::exception& e) {
    spdlog::warn("{}: the image list is unavailable: {}", route, log_text(e.what()));
    images_unavailable = true;
  }
  Json margin = get_margin(c.svc);
  // Every print page is in the shop's language, as the landing page is.
  const LangTable& current = language::lang();
  Json values = {{"margin", margin},
                 {"net_img", net_img},
                 {"margin_json", script_json(margin)},
                 {"net_img_json", script_json(net_img)},
                 {"images_unavailable", images_unavailable},
                 {"lang_index", std::to_string(current.id)},
                 {"html_lang", html_lang(current)}};
  if (with_lang) {
    Json lang = lang_values(current);
    values["lang"] = lang;
    values["lang_json"] = script_json(lang);
  }
  c.page(template_name, values);
}

}  // namespace

void print_page(Call& c) { print_page_for(c, "/photo/print_page", "print.html", true); }
void print_card(Call& c) { print_page_for(c, "/photo/print_card", "print_card.html", false); }
void print_other(Call& c) { print_page_for(c, "/photo/print_other", "print_other.html", false); }

}  // namespace web
