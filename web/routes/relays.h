// Addresses of the outside services that more than one route calls.
#pragma once

#include <string>

#include "web/http/service.h"

namespace web {

// The image-list call's URL (the print pages and /net_img_type).
std::string image_list_url(const Service& svc);

}  // namespace web
