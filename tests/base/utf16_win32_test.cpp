#include "base/utf16_win32.h"

#include <gtest/gtest.h>
#include <windows.h>

#include <cstdlib>

#include "base/platform.h"

TEST(Utf16Text, RoundTripsEveryPlane) {
  struct Case {
    std::string utf8;
    std::wstring utf16;
  } cases[] = {
      {"", L""},
      {"COM3", L"COM3"},
      {"C:\\tienda\\Programa-\xc3\xb1", L"C:\\tienda\\Programa-\u00f1"},
      {"\xd0\x9c\xd0\xb0\xd0\xb3\xd0\xb0\xd0\xb7\xd0\xb8\xd0\xbd", L"\u041c\u0430\u0433\u0430\u0437\u0438\u043d"},
      {"\xe9\x97\xa8\xe5\xba\x97", L"\u95e8\u5e97"},
      {"\xf0\x9f\x96\xa8", L"\xd83d\xdda8"},  // outside the basic plane: a surrogate pair
      {std::string("a\0b", 3), std::wstring(L"a\0b", 3)},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(utf16_text(c.utf8), c.utf16) << c.utf8;
    EXPECT_EQ(utf8_text(c.utf16), c.utf8) << c.utf8;
  }
}

TEST(Utf16Text, BrokenTextThrowsInsteadOfTurningEmpty) {
  for (std::string bad : {"\xff", "abc\xc3", "\xc0\xaf", "\xed\xa0\x80"})
    EXPECT_THROW(utf16_text(bad), std::runtime_error);
  for (std::wstring bad : {std::wstring(1, L'\xd800'), std::wstring(L"a") + L'\xdc00'})
    EXPECT_THROW(utf8_text(bad), std::runtime_error);
}

// Another object already holding the name leaves CreateMutexW without a
// handle; that must not count as the first instance. In a process of its
// own: a claim is held until its process ends, and the programs other tests
// start must find the name free.
TEST(SingleInstance, ANameTakenByAnotherObjectIsNotTheFirstInstance) {
  EXPECT_EXIT(
      {
        HANDLE other = CreateEventW(nullptr, TRUE, FALSE, L"name");
        bool refused = other != nullptr && !claim_single_instance();
        CloseHandle(other);
        bool first = claim_single_instance();
        bool second = claim_single_instance();
        std::exit(refused ? (first ? (second ? 3 : 0) : 2) : 1);
      },
      ::testing::ExitedWithCode(0), "")
      << "1: not refused while another object held the name, 2: not the first once free, 3: claimed twice";
}
