#include "web/routes.h"

namespace web {

std::vector<Route> route_table() {
  const std::vector<std::string> GET{"GET"};
  const std::vector<std::string> POST{"POST"};
  const std::vector<std::string> BOTH{"GET", "POST"};
  // A file name is one path segment.
  return {
      {"/photo/phone", BOTH, false, false, phone_page},
      {"/print/margin", BOTH, false, false, print_margin},
      {"/photo/print", BOTH, false, false, print_img},
      // A held job is the administrator's to release: the management page
      // confirms it with a session.
      {"/photo/confirm", POST, true, false, photo_confirm},
      {"/photo/print_number", BOTH, false, false, print_number},
      {"/static/(.+)", GET, false, false, static_file},
  };
}

}  // namespace web
