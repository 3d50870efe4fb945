// The route table of the service, in one place: path, methods, gate,
// cross-domain headers and handler. OPTIONS, HEAD and 405 follow from it.
#pragma once

#include <vector>

#include "shell/language.h"
#include "web/http/server.h"

namespace web {

std::vector<Route> route_table();

// The current language table as template values (`lang`).
Json lang_values(const LangTable& table);

// Handlers, one per route, grouped by file.
void phone_page(Call& c);    // phone.cpp
void static_file(Call& c);   // static_files.cpp
void print_margin(Call& c);  // print_jobs.cpp
void print_img(Call& c);
void photo_confirm(Call& c);
void print_number(Call& c);
void login(Call& c);         // admin.cpp
void logout(Call& c);
void manage(Call& c);
void manage_image(Call& c);
void print_mode(Call& c);
void change_mode(Call& c);
void change_pwd(Call& c);
void plt_upload(Call& c);    // plotter.cpp
void progress(Call& c);      // plotter.cpp
void plt_list(Call& c);      // plotter.cpp
void plt_send(Call& c);      // downloads.cpp
void net_img(Call& c);       // downloads.cpp
void ico_img(Call& c);       // downloads.cpp
void pltfile(Call& c);       // preview.cpp
void card_img(Call& c);      // preview.cpp
void print_page(Call& c);    // print_pages.cpp
void print_card(Call& c);
void print_other(Call& c);
void net_img_type(Call& c);  // relays.cpp
void get_net_img(Call& c);
void classify_list(Call& c);
void brand_list(Call& c);
void series_list(Call& c);
void model_list(Call& c);

}  // namespace web
