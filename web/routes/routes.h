// The route table of the service, in one place: path, methods, gate,
// cross-domain headers, handler and the bound on its body. OPTIONS, HEAD
// and 405 follow from it.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/language.h"
#include "web/http/server.h"

namespace web {

struct Preview;

std::vector<Route> route_table();

// The answer {"ret": 0, "info": "success"} of the routes that change
// something for a page's script.
Json success_answer();

// Handlers, one per route, grouped by the file that holds them.

// phone.cpp
void phone_page(Call& c);

// static_files.cpp
void static_file(Call& c);
void favicon(Call& c);

// preview.cpp
// A preview as the pages take it: {"width", "height", "data" (a PNG data URL)}.
Json preview_json(const Preview& preview);
void pltfile(Call& c);
void card_img(Call& c);

// plotter.cpp
// A plotter file's upload is refused beyond this, with its form's fields
// around it (413; the page tells its own text): a cut file is a few MB, and
// sending one is held in memory whole.
inline constexpr size_t MAX_PLT_UPLOAD_BYTES = 16u << 20;
inline constexpr size_t PLT_FORM_ROOM = 64u << 10;
void plt_upload(Call& c);
void progress(Call& c);
void plt_list(Call& c);
void plt_sends(Call& c);
void plt_cancel(Call& c);
void plt_files(Call& c);
void plt_resend(Call& c);
void plt_preview(Call& c);

// downloads.cpp
// The plotter file `name` (a plain name): the shop's own in plt, or else an
// upload of that name; none when neither folder holds it.
std::optional<std::filesystem::path> plt_file(const Service& svc, const std::string& name);
void plt_download(Call& c);
void net_img(Call& c);
void ico_img(Call& c);

// print_jobs.cpp
void print_margin(Call& c);
void print_img(Call& c);
void photo_confirm(Call& c);
void print_number(Call& c);
// ticket.cpp
void ticket_page(Call& c);
void ticket_state(Call& c);

// manage.cpp
void login(Call& c);
void logout(Call& c);
void manage(Call& c);
void manage_image(Call& c);
void print_mode(Call& c);
void change_mode(Call& c);
void change_pwd(Call& c);

// manage_printer.cpp
void manage_printer(Call& c);
void manage_events(Call& c);
// manage_jobs.cpp
void manage_jobs(Call& c);
void manage_thumb(Call& c);
void remove_job(Call& c);

// manage_storage.cpp
void manage_storage(Call& c);
void removable_pictures(Call& c);
void remove_pictures(Call& c);
void backup(Call& c);

// print_pages.cpp
void print_page(Call& c);
void print_card(Call& c);
void print_other(Call& c);

// relays.cpp
void net_img_type(Call& c);
void get_net_img(Call& c);
void classify_list(Call& c);
void brand_list(Call& c);
void series_list(Call& c);
void model_list(Call& c);

}  // namespace web
