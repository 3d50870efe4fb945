// The landing page: the customer's entry point.
#include "base/common.h"
#include "web/formats/qr_code.h"
#include "web/routes/routes.h"

namespace web {

Json lang_values(const LangTable& table) {
  Json j = Json::object();
  j["id"] = table.id;
  for (const auto& [key, text] : table.text) j[key] = text;
  return j;
}

std::string html_lang(const LangTable& table) {
  static const char* const CODES[] = {"zh", "en", "es", "pt"};
  return table.id >= 0 && table.id < 4 ? CODES[table.id] : "en";
}

namespace {

// The customer pages' own texts in the language of `table`.
const LangTable& customer_texts(const LangTable& table) {
  for (const language::PageTexts& page : language::page_texts)
    if (page.page == "customer") return page.tables.at(static_cast<size_t>(table.id));
  throw std::logic_error("no customer texts");
}

// The QR code as a picture with a name, for screen readers.
std::string named_qr_svg(const std::string& text, const std::string& name) {
  std::string svg = qr_svg(text);
  size_t at = svg.find("<svg");
  if (at != std::string::npos)
    svg.insert(at + 4, " role=\"img\" aria-label=\"" + name + " " + text + "\"");
  return svg;
}

}  // namespace

void phone_page(Call& c) {
  c.svc.addLine("/photo/phone被访问，来源:" + c.peer());
  const LangTable& lang = language::lang();
  std::string ip = get_host_ip(c.svc.settings.PROBE_HOST);
  std::string port = std::to_string(c.svc.port);
  // The page, QR code and all, depends on the address and the language
  // alone: rendering it anew for each visit cost most of its time.
  std::string key = ip + ':' + port + '/' + std::to_string(lang.id);
  c.res.set_content(c.svc.templates.render_once("phone.html", key,
                                                [&] {
                                                  return Json{{"ip", ip},
                                                              {"port", port},
                                                              {"lang", lang_values(lang)},
                                                              {"html_lang", html_lang(lang)},
                                                              {"more", lang_values(customer_texts(lang))},
                                                              {"qr_svg", named_qr_svg("http://" + ip + ":" + port + "/photo/phone",
                                                                                      customer_texts(lang)["qrLabel"])}};
                                                }),
                    TEXT_TYPE);
}

}  // namespace web
