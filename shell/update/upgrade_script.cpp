/*
 * Builds the text of the scripts that replace the program folder with the unpacked new version,
 * one for Windows and one for POSIX systems; running them is left to the caller. Both follow the
 * same order: wait, leave the folder, copy the kept files and folders into the unpacked version,
 * delete the old program, rename, start, and delete the script. A failed copy ends the script
 * before the deletion, so the old program is still there.
 */
#include "shell/update/upgrade_script.h"

#include <algorithm>
#include <vector>

namespace update {

namespace {

// A word for sh inside single quotes, where only the quote itself needs care.
std::string sh_quote(const std::string& text) {
  std::string quoted = "'";
  // Closes the quotes, adds an escaped quote and opens them again: it's becomes 'it'\''s'.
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

std::string upgrade_bat(const std::string& program_folder) {
  std::string program = program_folder;
  // "C:/shop/app/" becomes "C:\shop\app", which makes the top folder "C:\shop".
  std::replace(program.begin(), program.end(), '/', '\\');
  while (program.size() > 1 && program.back() == '\\') program.pop_back();
  // The top folder is everything before the last separator, so a drive root
  // "C:\" arrives here as "C:" and the names below add their own "\".
  std::string top = program.substr(0, program.find_last_of('\\'));
  std::string print_test = top + "\\" + UNPACK_FOLDER;
  std::string new_program = top + "\\" + NEW_PROGRAM_FOLDER;
  auto win = [](std::string relative) {
    std::replace(relative.begin(), relative.end(), '/', '\\');
    return relative;
  };
  // The pings are about a second apart and serve as a pause. The db folder is made first because
  // copy does not create the folder it copies into.
  std::vector<std::string> lines{"ping -n 3 127.0.0.1>nul", "cd ..",
                                 "if not exist \"" + print_test + "\\db\" md \"" + print_test + "\\db\" || exit /b 1"};
  for (const char* file : KEPT_FILES) {
    std::string from = program + "\\" + win(file), to = print_test + "\\" + win(file);
    lines.push_back("if exist \"" + from + "\" copy /y \"" + from + "\" \"" + to + "\" >nul || exit /b 1");
  }
  for (const char* folder : KEPT_FOLDERS) {
    std::string from = program + "\\" + folder, to = print_test + "\\" + folder;
    // With /i a target that does not exist yet is taken as a folder, so xcopy does not stop to
    // ask.
    lines.push_back("if exist \"" + from + "\" xcopy /e /i /y /q \"" + from + "\" \"" + to + "\" >nul || exit /b 1");
  }
  lines.push_back("rd /s/q \"" + program + "\"");
  // ren takes a bare name as its second argument, not a path; the folder stays under the same
  // parent.
  lines.push_back("ren \"" + print_test + "\" " + NEW_PROGRAM_FOLDER);
  lines.push_back("start /d \"" + new_program + "\" " + WINDOWS_PROGRAM);
  lines.push_back("del %0");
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
    // Here the target is the parent folder, and cp adds the folder's own name; xcopy above is
    // given the full target instead.
    lines.push_back("if [ -d " + from + " ]; then cp -pR -- " + from + " " + sh_quote(print_test) + "/ || exit 1; fi");
  }
  // The trailing & puts both the cd and the program in a background subshell, so the script keeps
  // its own folder and goes on to delete itself while the program runs.
  std::vector<std::string> rest{
      "rm -rf -- " + sh_quote(utf8(paths.program)),
      "mv -- " + sh_quote(utf8(paths.print_test)) + " " + sh_quote(utf8(paths.new_program)),
      "cd -- " + sh_quote(utf8(paths.new_program)) + " && ./" + POSIX_PROGRAM + " </dev/null >/dev/null 2>&1 &",
      "rm -f -- \"$0\"",
  };
  lines.insert(lines.end(), rest.begin(), rest.end());
  return join(lines, "\n") + "\n";
}

}  // namespace update
