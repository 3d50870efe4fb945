// The landing page: the customer's entry point.
#include "base/common.h"
#include "web/formats/qr_code.h"
#include "web/routes/page_texts.h"
#include "web/routes/routes.h"

namespace web {

namespace {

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
  const int lang = language::lang().id;
  std::string ip = get_host_ip(c.svc.settings.PROBE_HOST);
  std::string port = std::to_string(c.svc.port);
  // The page, QR code and all, depends on the address and the language
  // alone: rendering it anew for each visit cost most of its time.
  std::string key = ip + ':' + port + '/' + std::to_string(lang);
  c.res.set_content(c.svc.templates.render_once("phone.html", key,
                                                [&] {
                                                  Json values{{"ip", ip}, {"port", port}};
                                                  add_texts(values, {"main", "customer"}, lang);
                                                  values["qr_svg"] = named_qr_svg("http://" + ip + ":" + port + "/photo/phone",
                                                                                  values["t"]["customer"]["qrLabel"]);
                                                  return values;
                                                }),
                    TEXT_TYPE);
}

}  // namespace web
