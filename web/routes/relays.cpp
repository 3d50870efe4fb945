// Relays of the catalogue, the image list and stored pictures: the pages
// reach the outside services through the service, which passes each answer
// body on unchanged, whatever its status.
#include <spdlog/spdlog.h>

#include "outside/outside_client.h"
#include "web/http/http_error.h"
#include "web/routes/relays.h"
#include "web/routes/routes.h"

namespace web {

namespace {

std::string catalogue_url(const Service& svc, const std::string& list) {
  return "https://" + svc.settings.require("CATALOGUE_API_HOST") + "/api/datalist/" + list;
}

// The body is someone else's, yet answered under the shop's origin and the
// text/html type the pages expect: the browser must neither guess another
// type nor run anything in it, so a script there never acts as the shop.
constexpr const char* RELAY_POLICY = "sandbox; default-src 'none'";

void relay(Call& c, const std::string& url, const FormFields& fields) {
  OutsideAnswer answer = outside_post(c.svc.settings, url, fields, c.svc.outside_deadline);
  c.res.status = 200;
  c.text(answer.body);
  c.res.set_header("X-Content-Type-Options", "nosniff");
  c.res.set_header("Content-Security-Policy", RELAY_POLICY);
}

}  // namespace

std::string image_list_url(const Service& svc) {
  return "http://" + svc.settings.require("IMG_API_HOST") + "/api/img/api";
}

void net_img_type(Call& c) { relay(c, image_list_url(c.svc), {}); }

void get_net_img(Call& c) {
  std::string img_name = c.required("img_name");
  // Only a path on the content store: anything else could name another host.
  if (img_name.empty() || img_name[0] != '/') throw HttpError(400, "img_name is not a path");
  relay(c, "http://" + c.svc.settings.require("MODEL_STORE_HOST") + img_name, {});
}

void classify_list(Call& c) {
  spdlog::info("/api/phone/classifylist call");
  relay(c, catalogue_url(c.svc, "category"), {});
}

void brand_list(Call& c) {
  FormFields fields{{"category_id", c.required("category_id")}};
  relay(c, catalogue_url(c.svc, "brand"), fields);
}

void series_list(Call& c) {
  FormFields fields{{"category_id", c.required("category_id")}, {"brand_id", c.required("brand_id")}};
  relay(c, catalogue_url(c.svc, "series"), fields);
}

void model_list(Call& c) {
  FormFields fields{{"series_id", c.required("series_id")}};
  relay(c, catalogue_url(c.svc, "model"), fields);
}

}  // namespace web
