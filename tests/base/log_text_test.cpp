/*
 * Runs log_text over a table of values and compares each result with its exact quoted form, in
 * which line breaks and control bytes appear as escapes.
 */
#include "base/log_text.h"

#include <gtest/gtest.h>

TEST(LogText, OneQuotedLineWhateverTheValueHolds) {
  struct Case {
    std::string value, logged;
  } cases[] = {
      {"com1", R"("com1")"},
      {"", R"("")"},
      {"a\r\n[error] forged", R"("a\r\n[error] forged")"},
      {"say \"hi\" \\ bye", R"("say \"hi\" \\ bye")"},
      {std::string("\x1b[2J\x00\x7f\t", 7), R"("\x1b[2J\x00\x7f\t")"},
      {"苹果.plt", "\"苹果.plt\""},
  };
  for (const auto& c : cases) EXPECT_EQ(log_text(c.value), c.logged);
}
