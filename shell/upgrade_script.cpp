#include "shell/upgrade_script.h"

#include <algorithm>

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

}  // namespace

std::string upgrade_bat(const std::string& program_folder) {
  std::string program = program_folder;
  std::replace(program.begin(), program.end(), '/', '\\');
  while (program.size() > 1 && program.back() == '\\') program.pop_back();
  // The top folder is everything before the last separator, so a drive root
  // "C:\" arrives here as "C:" and the names below add their own "\".
  std::string top = program.substr(0, program.find_last_of('\\'));
  std::string print_test = top + "\\" + UNPACK_FOLDER;
  std::string new_program = top + "\\" + NEW_PROGRAM_FOLDER;
  const char* eol = "\r\n";
  return std::string("ping -n 3 127.0.0.1>nul") + eol +  //
         "cd .." + eol +                                 //
         "rd /s/q \"" + program + "\"" + eol +           //
         "ren \"" + print_test + "\" " + NEW_PROGRAM_FOLDER + eol + "start /d \"" + new_program + "\" " +
         WINDOWS_PROGRAM + eol +  //
         "del %0";
}

std::string upgrade_sh(const UpdatePaths& paths) {
  return "#!/bin/sh\n"
         "sleep " +
         std::to_string(SCRIPT_PAUSE_SECONDS) + "\n" +
         "cd ..\n"
         "rm -rf -- " +
         sh_quote(utf8(paths.program)) + "\n" + "mv -- " + sh_quote(utf8(paths.print_test)) + " " +
         sh_quote(utf8(paths.new_program)) + "\n" + "cd -- " + sh_quote(utf8(paths.new_program)) + " && ./" +
         POSIX_PROGRAM +
         " </dev/null >/dev/null 2>&1 &\n"
         "rm -f -- \"$0\"\n";
}

}  // namespace update
