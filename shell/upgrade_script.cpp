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

// The lines with `separator` between them and none after the last.
template <std::size_t N>
std::string join(const std::string (&lines)[N], const char* separator) {
  std::string text;
  for (std::size_t i = 0; i < N; ++i) text += (i ? separator : "") + lines[i];
  return text;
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
  const std::string lines[] = {
      "ping -n 3 127.0.0.1>nul",
      "cd ..",
      "rd /s/q \"" + program + "\"",
      "ren \"" + print_test + "\" " + NEW_PROGRAM_FOLDER,
      "start /d \"" + new_program + "\" " + WINDOWS_PROGRAM,
      "del %0",
  };
  return join(lines, "\r\n");
}

std::string upgrade_sh(const UpdatePaths& paths) {
  const std::string lines[] = {
      "#!/bin/sh",
      "sleep " + std::to_string(SCRIPT_PAUSE_SECONDS),
      "cd ..",
      "rm -rf -- " + sh_quote(utf8(paths.program)),
      "mv -- " + sh_quote(utf8(paths.print_test)) + " " + sh_quote(utf8(paths.new_program)),
      "cd -- " + sh_quote(utf8(paths.new_program)) + " && ./" + POSIX_PROGRAM + " </dev/null >/dev/null 2>&1 &",
      "rm -f -- \"$0\"",
  };
  return join(lines, "\n") + "\n";
}

}  // namespace update
