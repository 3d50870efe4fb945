#include "update/upgrade_script.h"

#include <vector>

namespace update {

namespace {

// A word for sh inside single quotes, where only the quote itself needs care.
std::string sh_quote(const std::string& text) {
  std::string quoted = "'";
  for (char c : text) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return quoted + "'";
}

std::string utf8(const std::filesystem::path& path) {
  auto u8 = path.u8string();
  return std::string(u8.begin(), u8.end());
}

// The lines with `separator` between them and none after the last.
std::string join(const std::vector<std::string>& lines, const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < lines.size(); ++i) text += (i ? separator : "") + lines[i];
  return text;
}

}  // namespace

std::string upgrade_bat() {
  const std::string unpacked = UNPACK_FOLDER, installed = NEW_PROGRAM_FOLDER, previous = PREVIOUS_PROGRAM_FOLDER;
  const std::string marker = UPGRADE_MARKER, lock = UPGRADE_LOCK, program = WINDOWS_PROGRAM;
  // The script only renames folders: the old one, with the shop's data in
  // it, goes aside (or stays where it is when it has another name) and the
  // new program moves the data over when it starts (upgrade_complete.h).
  // Nothing is copied, so nothing waits in a cache for the disk when the
  // old folder's turn to go comes. wine's md and ren leave errorlevel alone
  // when they fail: their results are checked by looking at the folders.
  std::vector<std::string> lines{
      "@echo off",
      "set /a UPGRADE_WAIT=0",
      ":wait",
      "if not exist " + lock + " goto ended",
      "set /a UPGRADE_WAIT+=1",
      "if %UPGRADE_WAIT% GTR " + std::to_string(SCRIPT_WAIT_SECONDS) + " goto refused",
      "ping -n 2 127.0.0.1>nul",
      "goto wait",
      ":ended",
      "(call )",
      // An earlier upgrade whose new program has not moved the shop's data
      // over yet: that data is in there, so this one is refused (the
      // program completes it at its next start). An empty folder is what a
      // removal cut short leaves.
      "if exist " + previous + " rd " + previous + " 2>nul",
      "if exist " + previous + " goto refused",
      "if not exist " + unpacked + "\\" + program + " goto refused",
      "if exist " + installed + "\\" + marker + " ren " + installed + " " + previous,
      "if exist " + installed + " goto refused",
      "ren " + unpacked + " " + installed,
      "if exist " + installed + "\\" + program + " goto swapped",
      "if exist " + previous + " ren " + previous + " " + installed,
      // Refused with the old version in its place: its marker goes, so that
      // no later start takes its data for an update's; a previous folder's
      // stays, for the start that completes it. A for variable is the one
      // way to name the old folder that neither Windows' nor wine's cmd
      // expands again (a '%' or '!' in the name stays as it is).
      ":refused",
      "for /d %%D in (*) do if /i not \"%%D\"==\"" + previous + "\" if exist \"%%D\\" + marker + "\" del \"%%D\\" +
          marker + "\"",
      "exit /b 1",
      ":swapped",
      // wine's start does not look for the program in the /d folder.
      "start \"\" /d " + installed + " " + installed + "\\" + program,
      "del %0",
  };
  return join(lines, "\r\n");
}

std::string upgrade_sh(const UpdatePaths& paths) {
  std::string program = utf8(paths.program), print_test = utf8(paths.print_test);
  std::vector<std::string> lines{"#!/bin/sh", "sleep " + std::to_string(SCRIPT_PAUSE_SECONDS), "cd ..",
                                 "mkdir -p -- " + sh_quote(print_test + "/db") + " || exit 1"};
  for (const char* file : KEPT_FILES) {
    std::string from = sh_quote(program + "/" + file);
    lines.push_back("if [ -e " + from + " ]; then cp -p -- " + from + " " + sh_quote(print_test + "/" + file) +
                    " || exit 1; fi");
  }
  for (const char* folder : KEPT_FOLDERS) {
    std::string from = sh_quote(program + "/" + folder);
    lines.push_back("if [ -d " + from + " ]; then cp -pR -- " + from + " " + sh_quote(print_test) + "/ || exit 1; fi");
  }
  // The carried data on the disk before the old folder goes; the old folder
  // aside until the new one has its name, so that a power cut at any step
  // leaves a whole installation under one of the names.
  std::string previous = sh_quote(utf8(paths.top / PREVIOUS_PROGRAM_FOLDER));
  std::vector<std::string> rest{
      "sync",
      "rm -rf -- " + previous,
      "mv -- " + sh_quote(utf8(paths.program)) + " " + previous + " || exit 1",
      "mv -- " + sh_quote(utf8(paths.print_test)) + " " + sh_quote(utf8(paths.new_program)) + " || { mv -- " +
          previous + " " + sh_quote(utf8(paths.program)) + "; exit 1; }",
      "sync",
      "rm -rf -- " + previous,
      "cd -- " + sh_quote(utf8(paths.new_program)) + " && ./" + POSIX_PROGRAM + " </dev/null >/dev/null 2>&1 &",
      "rm -f -- \"$0\"",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return join(lines, "\n") + "\n";
}

}  // namespace update
