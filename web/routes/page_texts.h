// The pages' texts as a script made from the program's language tables, so
// that every text is written once and no copy beside the program can go stale.
#pragma once

#include <string>

namespace web {

// The path under /static/ the script is served at.
inline constexpr const char* TEXTS_SCRIPT = "js/texts.js";

// A script that sets window.TEXTS: for each page ("print", "login",
// "manage", "plt") its four tables in the order of the languages, each with
// its `id`.
const std::string& texts_script();

}  // namespace web
