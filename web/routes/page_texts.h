// The pages' texts, taken from the program's language tables in the current
// language when a page is rendered: the template writes them into the markup
// ({{t.table.key}}) and the page's scripts read the same values from one JSON
// block (<script type="application/json" id="texts">, common.texts).
#pragma once

#include <initializer_list>
#include <string>

#include "base/language.h"
#include "web/http/json_writer.h"

namespace web {

// JSON for a <script type="application/json"> block: "<" written as \u003c,
// so that no value can end or upset the block.
std::string script_json(const Json& value);

// Adds to a page's values the named tables in language `lang` as "t"
// ({"table": {"key": "text"}}) and "t_json" (the same for the scripts), and
// the page's "html_lang".
void add_texts(Json& values, std::initializer_list<const char*> tables, int lang = language::lang().id);

}  // namespace web
