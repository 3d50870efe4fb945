// The route table of the service, in one place: path, methods, gate,
// cross-domain headers and handler. OPTIONS, HEAD and 405 follow from it.
#pragma once

#include <vector>

#include "shell/language.h"
#include "web/server.h"

namespace web {

std::vector<Route> route_table();

// The current language table as template values (`lang`).
Json lang_values(const LangTable& table);

// Handlers, one per route, grouped by file.
void phone_page(Call& c);    // phone.cpp
void static_file(Call& c);   // static_files.cpp
void pltfile(Call& c);       // preview.cpp
void card_img(Call& c);      // preview.cpp

}  // namespace web
