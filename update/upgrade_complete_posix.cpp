#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>

#include "base/durable_file.h"
#include "base/path_text.h"
#include "update/upgrade_complete.h"

namespace update {

void rename_folder_durably(const std::filesystem::path& from, const std::filesystem::path& to) {
  durable_rename(from, to);
}

UpgradeLock::UpgradeLock(const std::filesystem::path& file) : handle_(nullptr), file_(file) {
  for (;;) {
    int fd = ::open(file.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd < 0) throw std::system_error(errno, std::generic_category(), "cannot open " + text_of(file));
    int r;
    while ((r = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    if (r != 0) {
      int e = errno;
      ::close(fd);
      throw std::system_error(e, std::generic_category(), "cannot lock " + text_of(file));
    }
    // The holder before removes the file as it lets go: a lock on a file
    // no longer under the name is no lock; open it afresh.
    struct stat held {}, named {};
    if (::fstat(fd, &held) == 0 && ::stat(file.c_str(), &named) == 0 && held.st_ino == named.st_ino &&
        held.st_dev == named.st_dev) {
      handle_ = reinterpret_cast<void*>(static_cast<intptr_t>(fd));
      return;
    }
    ::close(fd);
  }
}

UpgradeLock::~UpgradeLock() {
  ::unlink(file_.c_str());
  ::close(static_cast<int>(reinterpret_cast<intptr_t>(handle_)));
}

}  // namespace update
