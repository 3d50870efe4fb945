/*
 * Pins down the exact text of the service's JSON and which texts count as whole numbers, by tables
 * of input and expected result. to_json is compared byte for byte: a space after each colon and
 * comma, keys in the order given, escapes for characters beyond ASCII, and a ".0" that tells 300.0
 * from an integer. parse_whole returns the number or throws an HttpError with status 500. Both are
 * called directly, without a server or shared state.
 */
#include <gtest/gtest.h>

#include "web/http/call.h"
#include "web/http/http_error.h"
#include "web/http/json_writer.h"

using web::Json;

TEST(JsonWriter, ExactTexts) {
  struct Case {
    Json value;
    const char* text;
  } cases[] = {
      {Json{{"ret", 0}, {"info", "success"}}, R"({"ret": 0, "info": "success"})"},
      {Json{{"width", 300.0}, {"height", 600.0}, {"data", "x"}}, R"({"width": 300.0, "height": 600.0, "data": "x"})"},
      {Json{{"width", 212.25}, {"height", 447.0}}, R"({"width": 212.25, "height": 447.0})"},
      {Json{{"w", 1.0 / 40 * 3}}, R"({"w": 0.07500000000000001})"},
      {Json{{"width", 4.233333333333333}, {"height", 0.0}}, R"({"width": 4.233333333333333, "height": 0.0})"},
      {Json{{"phone", "华为mate30pro全包前膜"}}, R"({"phone": "\u534e\u4e3amate30pro\u5168\u5305\u524d\u819c"})"},
      {Json{{"e", "😀"}}, R"({"e": "\ud83d\ude00"})"},
      {Json{{"q", "a\"b\\c\n\t\x01"}}, R"({"q": "a\"b\\c\n\t\u0001"})"},
      {Json{{"data", Json::array({Json{{"a", 1}}, Json{{"b", nullptr}}})}}, R"({"data": [{"a": 1}, {"b": null}]})"},
      {Json{{"t", true}, {"f", false}, {"n", -17}}, R"({"t": true, "f": false, "n": -17})"},
      {Json::object(), "{}"},
      {Json::array(), "[]"},
      {Json{{"big", 1e15}, {"huger", 1e16}, {"tiny", 1e-5}, {"neg", -0.0}},
       R"({"big": 1000000000000000.0, "huger": 1e+16, "tiny": 1e-05, "neg": -0.0})"},
      {Json{{"bad", std::string("\xff\xfe")}}, R"({"bad": "\ufffd\ufffd"})"},
      // An encoded surrogate and an overlong slash are not characters.
      {Json{{"s", std::string("\xed\xaf\xa0|\xc0\xaf")}}, R"({"s": "\ufffd|\ufffd"})"},
  };
  for (const auto& c : cases) EXPECT_EQ(web::to_json(c.value), c.text);
}

TEST(WholeNumbers, AcceptedAndRefused) {
  struct Good {
    const char* text;
    long long value;
  } good[] = {{"17", 17}, {" 17 ", 17}, {"+5", 5}, {"-3", -3}, {"\t42\n", 42}, {"007", 7}, {"0", 0}};
  for (const auto& g : good) EXPECT_EQ(web::parse_whole(g.text), g.value) << g.text;

  // The whole text must be a number, blanks around it aside, and must fit a long long, which
  // twenty nines do not. ADD_FAILURE lets the loop go on to the remaining texts.
  for (const char* bad : {"70mm", "", " ", "+", "-", "1.5", "1e3", "0x10", "١٢", "1 2", "--1", "99999999999999999999"}) {
    try {
      web::parse_whole(bad);
      ADD_FAILURE() << "accepted " << bad;
    } catch (const web::HttpError& e) {
      EXPECT_EQ(e.status, 500) << bad;
    }
  }
}
