// Output to a Windows console goes through the console's wide-character
// call, so that it reads right whatever the console's code page.
#include <gtest/gtest.h>
#include <io.h>
#include <windows.h>

#include <cstdio>
#include <string>

#include "base/platform.h"

TEST(ConsoleOutput, AConsoleShowsTheTextInAnyCodePage) {
  FreeConsole();
  if (!AllocConsole()) GTEST_SKIP() << "no console can be made here (error " << GetLastError() << ")";
  // Code page 437 has neither the euro sign nor Cyrillic letters.
  SetConsoleOutputCP(437);
  HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(console, INVALID_HANDLE_VALUE);
  std::FILE* out = _fdopen(_open_osfhandle(reinterpret_cast<intptr_t>(console), 0), "w");
  ASSERT_NE(out, nullptr);
  CONSOLE_SCREEN_BUFFER_INFO info{};
  // Wine makes a console whose screen can be read back only on a display.
  if (!GetConsoleScreenBufferInfo(console, &info)) {
    CloseHandle(console);
    FreeConsole();
    GTEST_SKIP() << "this console's screen cannot be read back (wine without a display)";
  }
  const COORD at = info.dwCursorPosition;

  write_output(out, "café € Жук\n");

  const std::wstring expected = L"café € Жук";
  std::wstring shown(expected.size(), L'\0');
  DWORD n = 0;
  ASSERT_TRUE(ReadConsoleOutputCharacterW(console, shown.data(), static_cast<DWORD>(shown.size()), at, &n));
  shown.resize(n);
  EXPECT_TRUE(shown == expected);
  std::fclose(out);
  FreeConsole();
}
