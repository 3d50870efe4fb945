/*
 * Pairs each path pattern with its methods and handler; the group in the /static/ pattern takes in
 * slashes too, so a nested name such as js/texts.js matches.
 */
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
      {"/api/phone/pltfile", BOTH, false, false, pltfile},
      {"/api/phone/card_img", BOTH, false, false, card_img},
  };
}

}  // namespace web
