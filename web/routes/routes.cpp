#include "web/routes/routes.h"

namespace web {

// A page's script can tell the outcome by ret: remove_pictures sends the same two fields with -1
// and "busy" when the removal does not start, so the two shapes have to change together.
Json success_answer() { return Json{{"ret", 0}, {"info", "success"}}; }

std::vector<Route> route_table() {
  const std::vector<std::string> GET{"GET"};
  const std::vector<std::string> POST{"POST"};
  const std::vector<std::string> BOTH{"GET", "POST"};
  return {
      // phone.cpp
      {.pattern = "/photo/phone", .methods = BOTH, .handler = phone_page},

      // static_files.cpp
      {.pattern = "/static/(.+)", .methods = GET, .handler = static_file},
      {.pattern = "/favicon.ico", .methods = GET, .handler = favicon},

      // preview.cpp
      {.pattern = "/api/phone/pltfile", .methods = BOTH, .handler = pltfile},
      {.pattern = "/api/phone/card_img", .methods = BOTH, .handler = card_img},

      // plotter.cpp
      {.pattern = "/plt/upload", .methods = BOTH, .handler = plt_upload, .streams_body = true,
       .max_body = MAX_PLT_UPLOAD_BYTES + PLT_FORM_ROOM},
      {.pattern = "/progress", .methods = GET, .handler = progress},
      {.pattern = "/plt_list", .methods = BOTH, .cross_domain = true, .handler = plt_list},
      {.pattern = "/plt/sends", .methods = GET, .handler = plt_sends},
      {.pattern = "/plt/cancel", .methods = POST, .handler = plt_cancel},
      {.pattern = "/plt/files", .methods = GET, .handler = plt_files},
      {.pattern = "/plt/resend", .methods = POST, .handler = plt_resend},
      {.pattern = "/plt/preview", .methods = GET, .handler = plt_preview},

      // downloads.cpp; any name reaches the handler, which refuses those
      // that leave the folder. /plt_send/ is a download of a plotter file
      // (other devices know it by that path), not a send to the plotter.
      {.pattern = "/plt_send/(.+)", .methods = BOTH, .cross_domain = true, .handler = plt_download},
      {.pattern = "/net_img/(.+)", .methods = BOTH, .cross_domain = true, .handler = net_img},
      {.pattern = "/ico_img/(.+)", .methods = BOTH, .cross_domain = true, .handler = ico_img},

      // print_jobs.cpp
      {.pattern = "/print/margin", .methods = BOTH, .handler = print_margin},
      {.pattern = "/photo/print", .methods = BOTH, .handler = print_img, .max_body = MAX_BODY_BYTES},
      // A held job is the administrator's to release: the management page
      // confirms it with a session.
      {.pattern = "/photo/confirm", .methods = POST, .login_required = true, .handler = photo_confirm},
      {.pattern = "/photo/print_number", .methods = BOTH, .handler = print_number},
      // ticket.cpp
      {.pattern = "/photo/ticket", .methods = GET, .handler = ticket_page},
      {.pattern = "/photo/ticket/state", .methods = GET, .handler = ticket_state},

      // manage.cpp
      {.pattern = "/login", .methods = BOTH, .handler = login},
      {.pattern = "/logout", .methods = GET, .login_required = true, .handler = logout},
      {.pattern = "/change_pwd", .methods = POST, .login_required = true, .handler = change_pwd},
      {.pattern = "/manage", .methods = GET, .login_required = true, .handler = manage},
      {.pattern = "/manage/image/([0-9]{1,18})", .methods = GET, .login_required = true, .handler = manage_image},
      {.pattern = "/manage/thumb/([0-9]{1,18})", .methods = GET, .login_required = true, .handler = manage_thumb},
      {.pattern = "/manage/remove_job", .methods = POST, .login_required = true, .handler = remove_job},
      {.pattern = "/manage/print_mode", .methods = POST, .login_required = true, .handler = print_mode},
      {.pattern = "/manage/change_mode", .methods = POST, .login_required = true, .handler = change_mode},

      // manage_printer.cpp
      {.pattern = "/manage/printer", .methods = GET, .login_required = true, .handler = manage_printer},
      {.pattern = "/manage/events", .methods = GET, .login_required = true, .handler = manage_events},
      // manage_jobs.cpp
      {.pattern = "/manage/jobs", .methods = GET, .login_required = true, .handler = manage_jobs},

      // manage_storage.cpp
      {.pattern = "/manage/storage", .methods = GET, .login_required = true, .handler = manage_storage},
      {.pattern = "/manage/removable", .methods = GET, .login_required = true, .handler = removable_pictures},
      {.pattern = "/manage/remove_pictures", .methods = POST, .login_required = true, .handler = remove_pictures},
      {.pattern = "/manage/backup", .methods = POST, .login_required = true, .handler = backup},

      // print_pages.cpp
      {.pattern = "/photo/print_page", .methods = BOTH, .handler = print_page},
      {.pattern = "/photo/print_card", .methods = BOTH, .handler = print_card},
      {.pattern = "/photo/print_other", .methods = BOTH, .handler = print_other},

      // relays.cpp
      {.pattern = "/net_img_type", .methods = BOTH, .cross_domain = true, .handler = net_img_type},
      {.pattern = "/get_net_img", .methods = BOTH, .cross_domain = true, .handler = get_net_img},
      {.pattern = "/api/phone/classifylist", .methods = POST, .handler = classify_list},
      {.pattern = "/api/phone/brandlist", .methods = POST, .handler = brand_list},
      {.pattern = "/api/phone/serieslist", .methods = POST, .handler = series_list},
      {.pattern = "/api/phone/modellist", .methods = POST, .handler = model_list},
  };
}

}  // namespace web
