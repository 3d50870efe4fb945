#include "web/routes/routes.h"

namespace web {

std::vector<Route> route_table() {
  const std::vector<std::string> GET{"GET"};
  const std::vector<std::string> POST{"POST"};
  const std::vector<std::string> BOTH{"GET", "POST"};
  return {
      {"/photo/phone", BOTH, false, false, phone_page},
      {"/print/margin", BOTH, false, false, print_margin},
      {"/photo/print", BOTH, false, false, print_img},
      // A held job is the administrator's to release: the management page
      // confirms it with a session.
      {"/photo/confirm", POST, true, false, photo_confirm},
      {"/photo/print_number", BOTH, false, false, print_number},
      {"/login", BOTH, false, false, login},
      {"/logout", GET, true, false, logout},
      {"/change_pwd", POST, true, false, change_pwd},
      {"/manage", GET, true, false, manage},
      {"/manage/image/([0-9]{1,18})", GET, true, false, manage_image},
      {"/manage/print_mode", POST, true, false, print_mode},
      {"/manage/change_mode", POST, true, false, change_mode},
      {"/photo/print_page", BOTH, false, false, print_page},
      {"/photo/print_card", BOTH, false, false, print_card},
      {"/photo/print_other", BOTH, false, false, print_other},
      {"/net_img_type", BOTH, false, true, net_img_type},
      {"/get_net_img", BOTH, false, true, get_net_img},
      {"/api/phone/classifylist", POST, false, false, classify_list},
      {"/api/phone/brandlist", POST, false, false, brand_list},
      {"/api/phone/serieslist", POST, false, false, series_list},
      {"/api/phone/modellist", POST, false, false, model_list},
      {"/static/(.+)", GET, false, false, static_file},
      {"/plt/upload", BOTH, false, false, plt_upload, true},
      {"/progress", GET, false, false, progress},
      {"/plt_list", BOTH, false, true, plt_list},
      // Any name reaches the handler, which refuses those that leave the folder.
      {"/plt_send/(.+)", BOTH, false, true, plt_send},
      {"/net_img/(.+)", BOTH, false, true, net_img},
      {"/ico_img/(.+)", BOTH, false, true, ico_img},
      {"/api/phone/pltfile", BOTH, false, false, pltfile},
      {"/api/phone/card_img", BOTH, false, false, card_img},
  };
}

}  // namespace web
