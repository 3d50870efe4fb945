// The card and other-products pages receive no language table and carry the
// page texts of the four languages in a static script; it must match the
// program's tables.
#include <gtest/gtest.h>

#include <fstream>

#include "shell/language.h"
#include "web/http/files.h"
#include "web/http/json_writer.h"

namespace {

// The keys the print pages read.
const char* PAGE_KEYS[] = {"proCategory", "proBrand", "proModel", "filmType", "printSize", "cunstomPic",
                           "localImg",    "netImg",   "submit",   "rotate",   "zoomIn",    "zoomOut",
                           "restore",     "timeout",  "customPage", "selNetImg", "selFont", "selColor",
                           "inputText",   "submitOK", "apply",    "printCode", "confirmPrint"};

std::string expected_script() {
  std::string out =
      "// Texts of the print pages in the program's four languages (Chinese, English,\n"
      "// Spanish, Portuguese), for the pages that are not handed the current table.\n"
      "// Kept equal to the program's language tables by a test.\n"
      "window.PAGE_TEXTS = [\n";
  for (const LangTable* table : language::languages) {
    web::Json j = web::Json::object();
    j["id"] = table->id;
    for (const char* key : PAGE_KEYS) j[key] = (*table)[key];
    out += "  " + web::to_json(j) + ",\n";
  }
  return out + "];\n";
}

TEST(PageTexts, StaticScriptMatchesTheLanguageTables) {
  std::string expected = expected_script();
  std::string actual = web::read_file(std::filesystem::path(SOURCE_DIR) / "static/js/page_texts.js");
  if (actual != expected) {
    auto fresh = std::filesystem::path(BINARY_DIR) / "page_texts.js";
    std::ofstream(fresh, std::ios::binary) << expected;
    FAIL() << "static/js/page_texts.js differs from the language tables; the right content is in " << fresh;
  }
}

}  // namespace
