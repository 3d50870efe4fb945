// The form parser gives what httplib's parse_query_text gives, for the
// bodies that trip parsers up and for random ones.
#include "web/http/form_text.h"

#include <gtest/gtest.h>

#include <random>

namespace {

// Parsed in a copy of the body, whose storage the largest value takes.
httplib::Params ours(const std::string& body) {
  httplib::Params p;
  std::string taken = body;
  web::parse_form_text(std::move(taken), p);
  EXPECT_TRUE(taken.empty()) << body;
  return p;
}

httplib::Params httplibs(const std::string& body) {
  httplib::Params p;
  httplib::detail::parse_query_text(body, p);
  return p;
}

TEST(FormText, GivesWhatHttplibGives) {
  const std::string bodies[] = {
      "",
      "a=1&b=2",
      "image=data%3Aimage%2Fpng%3Bbase64%2CiVBO%2B%2F%3D%3D&width=70",
      "a=1&a=1&a=2",          // the same pair twice is taken once
      "a=b=c",                // the last piece is the value
      "=x&==&=&&&",           // no name before the first "="
      " a = 1 &\tb\t=\t2\t",  // spaces and tabs around pieces
      "a=%zz%4%&b=%",         // broken escapes stay as they are
      "a=%u00e9%u20AC%uD800%u12&b=%u",
      "a=%41%62+c++%2B",
      std::string("a=x%00y&b=\0z", 12),
      "only-a-name",
      "a=&b",
      "a=%2B%2Bxyz%u20AC&b=1&a=%2",  // the largest value first, its name again later
      "b=1&a=2&c=%41%41%41%41",
      "a=" + std::string(37, 'x') + "%2F" + std::string(16, 'y') + "+z%2" + std::string(9, 'w'),  // long plain runs
  };
  for (const auto& body : bodies) EXPECT_EQ(ours(body), httplibs(body)) << body;
}

TEST(FormText, GivesWhatHttplibGivesForRandomBodies) {
  const std::string alphabet = "ab=&%+u0F9eD8 \t";
  std::mt19937 rng(5);
  for (int n = 0; n < 5000; ++n) {
    // Some long enough for runs of plain bytes.
    std::string body(rng() % (n % 10 == 0 ? 200 : 24), ' ');
    for (char& c : body) c = alphabet[rng() % alphabet.size()];
    ASSERT_EQ(ours(body), httplibs(body)) << body;
  }
}

// Runs long enough for the decoder's windows of 64 bytes, each escape at
// every place of one: the largest value decoded in place, right behind its
// name, and a long name apart.
TEST(FormText, GivesWhatHttplibGivesForEscapesAnywhereInLongRuns) {
  const std::string escapes[] = {"%41", "+", "%u20AC", "%4", "%", "%zz", "%uD800", "%u12", "%%41"};
  for (const auto& e : escapes)
    for (size_t at = 0; at < 140; ++at) {
      std::string run = std::string(at, 'x') + e + std::string(70, 'y') + e + e + std::string(at % 7, 'z');
      std::string body = "a=" + run + run + e + "&n" + run + "=" + run;
      ASSERT_EQ(ours(body), httplibs(body)) << body;
    }
}

TEST(FormText, GivesWhatHttplibGivesForLongRandomBodies) {
  const std::string specials = "=&%+u0F9eD8 \t";
  std::mt19937 rng(7);
  for (int n = 0; n < 500; ++n) {
    std::string body(200 + rng() % 3000, 'x');
    // Escapes and delimiters now and then, as in a data URL.
    for (char& c : body)
      if (rng() % 12 == 0) c = specials[rng() % specials.size()];
    ASSERT_EQ(ours(body), httplibs(body)) << body;
  }
}

// A value of megabytes is decoded in parts on threads of their own; runs of
// escapes, broken ones too, fall where the parts would begin.
TEST(FormText, GivesWhatHttplibGivesForAValueOfMegabytes) {
  std::mt19937 rng(11);
  for (size_t size : {size_t{1} << 20, size_t{3} << 20}) {
    const char* const escapes[] = {"%2B", "%2f", "%u20AC", "+"};
    std::string value;
    while (value.size() < size) value += std::string(rng() % 40, 'x') + escapes[rng() % 4];
    for (size_t k = 1; k < 4; ++k)
      for (size_t at = size * k / 4 - 40; at < size * k / 4 + 40; ++at) value[at] = "%%4u1A+"[rng() % 7];
    std::string body = "width=70&image=" + value + "&height=150";
    ASSERT_EQ(ours(body), httplibs(body)) << size;
  }
  // Nowhere to begin a part.
  std::string body = "a=" + std::string(2u << 20, '%') + "41";
  EXPECT_EQ(ours(body), httplibs(body));
}

}  // namespace
