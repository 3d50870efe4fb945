#include "web/routes.h"

namespace web {

std::vector<Route> route_table() {
  const std::vector<std::string> GET{"GET"};
  const std::vector<std::string> POST{"POST"};
  const std::vector<std::string> BOTH{"GET", "POST"};
  // A file name is one path segment.
  return {
      {"/photo/phone", BOTH, false, false, phone_page},
      {"/static/(.+)", GET, false, false, static_file},
      {"/plt/upload", BOTH, false, false, plot_plt, true},
      {"/progress", GET, false, false, progress},
      {"/plt_list", BOTH, false, true, plt_list},
      // Any name reaches the handler, which refuses those that leave the folder.
      {"/plt_send/(.+)", BOTH, false, true, plt_send},
      {"/net_img/(.+)", BOTH, false, true, net_img},
      {"/ico_img/(.+)", BOTH, false, true, ico_img},
  };
}

}  // namespace web
