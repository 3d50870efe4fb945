// What the routes share: the shop (shop/shop.h) and what only the web
// service has: its port, the plt folder's bound, the parsed page templates,
// the deadline of outside calls and the log-in throttle.
#pragma once

#include <chrono>

#include "outside/outside_client.h"
#include "shop/shop.h"
#include "web/http/folder_budget.h"
#include "web/http/login_throttle.h"
#include "web/http/store_quota.h"
#include "web/http/templates.h"

namespace web {

using shop::FILE_UPLOAD_FOLDER;
using shop::PLT_UPLOADS_FOLDER;
using shop::ICO_IMG_FOLDER;
using shop::NET_IMG_FOLDER;
using shop::UPLOAD_FOLDER;
inline constexpr const char* TEMPLATE_FOLDER = "templates";
inline constexpr const char* STATIC_FOLDER = "static";

// A handler reaches the shop's work through the Service, which is the shop
// with the web service's own parts.
struct Service : shop::Shop {
  int port = 5000;
  FolderBudget plt_budget;  // what the uploads take of plt's bound
  Templates templates;
  // Deadline of every call to an outside service (tests shorten it).
  std::chrono::milliseconds outside_deadline = OUTSIDE_DEADLINE;
  LoginThrottle login_throttle;
  StoreQuota store_quota;  // what each address stored within the hour
};

}  // namespace web
