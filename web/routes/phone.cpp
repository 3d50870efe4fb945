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
                                                              {"qr_svg", qr_svg("http://" + ip + ":" + port + "/photo/phone")}};
                                                }),
                    TEXT_TYPE);
}

}  // namespace web
