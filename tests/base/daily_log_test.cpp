// The event lines' daily files: a file a day, lines as the window shows
// them, old files removed and nothing else.
#include "base/daily_log.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>

#include "base/event_sink.h"
#include "temp_folder.h"
#include "web/http/files.h"

namespace {

namespace fs = std::filesystem;
constexpr std::time_t DAY = 24 * 60 * 60;

// Noon local time of a day, so that a day's step never crosses midnight.
std::time_t noon(int year, int month, int day) {
  std::tm t{};
  // tm counts years from 1900 and months from 0: March 2026 is stored as 126 and 2.
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = 12;
  // -1 lets mktime find out whether summer time holds on that day; the 0 left by t{} would claim
  // it does not, and noon could come out an hour off.
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST(DailyLog, LinesGoToTheFileOfTheirDayAsTheWindowShowsThem) {
  testsupport::TempFolder folder("daily-log");
  DailyLog log;
  log.open(folder / "logs", 90);
  std::time_t monday = noon(2026, 3, 2), tuesday = monday + DAY;
  log.append("/photo/phone被访问，来源:192.168.1.31", monday);
  log.append("print_img()被成功调用，来源:192.168.1.31", monday + 60);
  log.append("/photo/phone被访问，来源:192.168.1.40", tuesday);

  EXPECT_EQ(log.file_of(monday), folder / "logs" / "2026-03-02.log");
#ifndef _WIN32
  // The comparison is exact: a read bit for the group or for others would fail it as well.
  for (std::time_t day : {monday, tuesday})
    EXPECT_EQ(fs::status(log.file_of(day)).permissions(), fs::perms::owner_read | fs::perms::owner_write);
#endif
  // The whole file is compared, so this also shows that Tuesday's line did not get into Monday's
  // file and that each line ends with one line break.
  EXPECT_EQ(web::read_file(log.file_of(monday)),
            format_event_line("/photo/phone被访问，来源:192.168.1.31", monday) + "\n" +
                format_event_line("print_img()被成功调用，来源:192.168.1.31", monday + 60) + "\n");
  EXPECT_EQ(log.lines_of_day(tuesday, 100),
            std::vector<std::string>{format_event_line("/photo/phone被访问，来源:192.168.1.40", tuesday)});
  // The end of a long day.
  auto last = log.lines_of_day(monday, 1);
  // A limit of 1 has to give the later of Monday's two lines. The size is asserted first because
  // last[0] on an empty list would be undefined.
  ASSERT_EQ(last.size(), 1u);
  EXPECT_EQ(last[0].rfind("print_img()", 0), 0u);
  // A day without a file gives an empty list, not an error.
  EXPECT_TRUE(log.lines_of_day(tuesday + DAY, 100).empty());
}

// The line is dated 10 March. With 3 days kept, 7 March is the oldest date that stays, so 01 and
// 06 go; with 1 day, 07 and 08 go too. 0 turns the removal off, and every file stays.
TEST(DailyLog, FilesOlderThanTheDaysKeptGoWhenADayStarts) {
  struct Case {
    int keep_days;
    std::vector<std::string> left;
  } cases[] = {
      {3, {"2026-03-07.log", "2026-03-08.log", "2026-03-10.log", "notes.txt", "old.log"}},
      {1, {"2026-03-10.log", "notes.txt", "old.log"}},
      {0,
       {"2026-03-01.log", "2026-03-06.log", "2026-03-07.log", "2026-03-08.log", "2026-03-10.log", "notes.txt",
        "old.log"}},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.keep_days);
    testsupport::TempFolder folder("daily-log");
    fs::create_directories(folder / "logs");
    // Other files in the folder are not the log's to remove.
    for (const char* name :
         {"2026-03-01.log", "2026-03-06.log", "2026-03-07.log", "2026-03-08.log", "notes.txt", "old.log"})
      std::ofstream(folder / "logs" / name) << "x\n";
    DailyLog log;
    log.open(folder / "logs", k.keep_days);
    // The age of the files is counted from this line's time, so the expected lists do not depend
    // on the day the test is run. The line also makes 2026-03-10.log, which is in each list.
    log.append("a line", noon(2026, 3, 10));
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder / "logs")) left.push_back(e.path().filename().string());
    // A directory iterator gives the names in no fixed order.
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, k.left);
  }
}

TEST(DailyLog, ALogNotOpenedOrNotWritableKeepsNothingAndDoesNotThrow) {
  testsupport::TempFolder folder("daily-log");
  DailyLog off;
  EXPECT_NO_THROW(off.append("line", noon(2026, 3, 2)));
  EXPECT_TRUE(off.lines_of_day(noon(2026, 3, 2), 10).empty());

  // With a plain file holding the folder's name, neither the folder nor a day's file can be made.
  // This stops an administrator's account too, which withdrawn write permission might not.
  std::ofstream(folder / "logs") << "a file where the folder should be";
  DailyLog blocked;
  blocked.open(folder / "logs", 90);
  EXPECT_NO_THROW(blocked.append("line", noon(2026, 3, 2)));
}

}  // namespace

TEST(DailyLog, ADayStopsAtItsSizeLimitAndCountsTheLinesItDidNotWrite) {
  testsupport::TempFolder folder("daily-log");
  std::time_t monday = noon(2026, 3, 2), tuesday = monday + DAY;
  {
    DailyLog log;
    // The limit is 1000 bytes a day. The text of each line below takes at least 42 bytes in UTF-8,
    // so 40 of them need 1680 or more and the limit is reached on the way.
    log.open(folder / "logs", 90, 1000);
    for (int i = 0; i < 40; ++i) log.append("/photo/phone被访问，来源:192.168.1." + std::to_string(i), monday + i);
    auto kept = log.lines_of_day(monday, 100);
    ASSERT_FALSE(kept.empty());
    EXPECT_NE(kept.back().find("size limit"), std::string::npos) << kept.back();
    // The events stay within the limit; only the closing notice and its line break may go beyond
    // it.
    EXPECT_LE(fs::file_size(log.file_of(monday)), 1000u + kept.back().size() + 1);
    // The last line is the notice, not an event. If 15 events fitted, kept has 16 lines and
    // written is 15.
    size_t written = kept.size() - 1;

    // The first line of a new day closes the day before: only now is the number of lines left out
    // known and added to Monday's file. With 15 written, its last line begins with "25 more event
    // lines".
    log.append("/photo/phone被访问，来源:192.168.1.99", tuesday);
    auto monday_lines = log.lines_of_day(monday, 100);
    EXPECT_EQ(monday_lines.back().rfind(std::to_string(40 - written) + " more event lines", 0), 0u)
        << monday_lines.back();
    EXPECT_EQ(log.lines_of_day(tuesday, 100).size(), 1u);
    // Tuesday has to pass its limit as well. No later day comes to close it, so the count is left
    // to the log's destructor at the end of this block; the file is read only after that.
    for (int i = 0; i < 40; ++i) log.append("again", tuesday + i);
  }
  // The count of a day the program ended in is written when it ends.
  auto tuesday_file = web::read_file(folder / "logs" / "2026-03-03.log");
  EXPECT_NE(tuesday_file.find(" more event lines of this day were counted"), std::string::npos);
}

TEST(DailyLog, TheLastLinesOfALongDayAreReadFromItsEnd) {
  testsupport::TempFolder folder("daily-log");
  DailyLog log;
  log.open(folder / "logs", 90);
  std::time_t monday = noon(2026, 3, 2);
  const int lines = 5000;  // several blocks of the reader's
  for (int i = 0; i < lines; ++i) log.append("line " + std::to_string(i), monday);
  // One line, a part of the file, exactly all of it, and more than there are: asking for 5010
  // gives the 5000 that exist.
  for (size_t wanted : {size_t{1}, size_t{300}, size_t{lines}, size_t{lines + 10}}) {
    auto last = log.lines_of_day(monday, wanted);
    size_t expected = std::min<size_t>(wanted, lines);
    ASSERT_EQ(last.size(), expected) << wanted;
    EXPECT_EQ(last.front(), format_event_line("line " + std::to_string(lines - expected), monday)) << wanted;
    EXPECT_EQ(last.back(), format_event_line("line " + std::to_string(lines - 1), monday)) << wanted;
  }
}
