// The landing page: the customer's entry point.
#include "app/common.h"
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
  c.page("phone.html", {{"ip", ip},
                        {"port", std::to_string(c.svc.port)},
                        {"lang", lang_values(lang)},
                        {"qr_svg", qr_svg("http://" + ip + ":" + std::to_string(c.svc.port) + "/photo/phone")}});
}

}  // namespace web
