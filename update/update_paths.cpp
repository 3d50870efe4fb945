#include "update/update_paths.h"

namespace update {

UpdatePaths update_paths(const std::filesystem::path& program_folder) {
  UpdatePaths p;
  p.program = std::filesystem::absolute(program_folder).lexically_normal();
  // "/shop/PrinterProgram/" names the same folder as without the separator.
  if (p.program.filename().empty()) p.program = p.program.parent_path();
  // A drive root keeps its own separator here: "C:\" / "PrintTest" is "C:\PrintTest".
  p.top = p.program.parent_path();
  p.print_test = p.top / UNPACK_FOLDER;
  p.new_program = p.top / NEW_PROGRAM_FOLDER;
  p.archive = p.program / ARCHIVE_FILE;
  return p;
}

}  // namespace update
