#include "web/preview/plt_tokenizer.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

using web::PlotPoint;
using web::PltError;
using web::read_points;

constexpr int UP = 0, DOWN = 1;
using Points = std::vector<PlotPoint>;
const Points FAILS{{-1, -1, -1}};  // marks a case that must fail the preview

TEST(PltTokenizer, ReadsPointsTheShopsWay) {
  const struct {
    std::string file;
    Points points;
  } cases[] = {
      {"PU100,200;PD300,400;", {{100, 200, UP}, {300, 400, DOWN}}},
      {"PU100,200 PD300,400 ", {{100, 200, UP}, {300, 400, DOWN}}},
      // Several pairs: only the last survives, and it is pen-down.
      {"PD1,2,3,4;", {{3, 4, DOWN}}},
      {"PU1,2,3,4;", {{3, 4, DOWN}}},
      {"PD1,2,3,4,5,6;", {{5, 6, DOWN}}},
      // A blank is a separator too.
      {"PD 100,200;", FAILS},
      {"PD1, 2;", FAILS},
      {"PU100 200;", {}},
      // Signs: the first number's is skipped with the letters, the second's kept.
      {"PU-100,-200;", {{100, -200, UP}}},
      {"PD+5,+6;", {{5, 6, DOWN}}},
      {"PD5,\t-6\r\n;", {{5, -6, DOWN}}},
      // Any letters with two numbers make a point; only a capital U lifts the pen.
      {"VS10,1;", {{10, 1, DOWN}}},
      {"pu10,20;", {{10, 20, DOWN}}},
      {"XU7,8;", {{7, 8, UP}}},
      {"IN;SP1;", {}},
      // Text after the last closed piece is dropped.
      {"PU0,0;PD40,40", {{0, 0, UP}}},
      {"PU0,0;PD40,40 ", {{0, 0, UP}, {40, 40, DOWN}}},
      {"PU0,0\nPD40,40\n", {}},
      // Line feeds are ordinary characters.
      {"IN;\nPU0,0;\nPD4000,0;\n", {{0, 0, UP}, {4000, 0, DOWN}}},
      // Not numbers.
      {"PD1,2x;", FAILS},
      {"PD1x,2;", FAILS},
      {"PD1,;", FAILS},
      {"PD1,--2;", FAILS},
      {"PD1,2 3;", {{1, 2, DOWN}}},  // cut at the blank: "PD1,2 " then "3"
      {"PD1,99999999999999999999;", FAILS},
      {"PD9223372036854775807,-9223372036854775808;", {{9223372036854775807LL, -9223372036854775807LL - 1, DOWN}}},
      {"", {}},
      {";;;,,,   ", {}},
  };
  for (const auto& c : cases) {
    if (c.points == FAILS) {
      EXPECT_THROW(read_points(c.file), PltError) << "file: " << c.file;
    } else {
      Points got;
      EXPECT_NO_THROW(got = read_points(c.file)) << "file: " << c.file;
      EXPECT_EQ(got, c.points) << "file: " << c.file;
    }
  }
}

TEST(PltTokenizer, ProcLineNeedsExactlyTwoNumbers) {
  EXPECT_FALSE(web::proc_line(""));
  EXPECT_FALSE(web::proc_line("PU"));
  EXPECT_FALSE(web::proc_line("PU1"));
  EXPECT_FALSE(web::proc_line("PU1,2,3"));
  EXPECT_EQ(web::proc_line("PU1,2"), (PlotPoint{1, 2, UP}));
  EXPECT_THROW(web::proc_line("PU1,"), PltError);
}

}  // namespace
