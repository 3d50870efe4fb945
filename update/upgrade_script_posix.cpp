/*
 * Writes the shell upgrade script into the top folder and launches it through sh as a detached
 * process. Writing comes first, since the launch takes the path that writing returned. The
 * launched process is not waited for, so only a failure to start it is reported, as an exception.
 */
#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>

#include <cerrno>
#include <csignal>
#include <cstring>
#include <fstream>
#include <stdexcept>

#include "update/upgrade_script.h"

extern char** environ;

namespace update {

namespace {

constexpr const char* SCRIPT_FILE = "upgrade.sh";
constexpr const char* SHELL = "/bin/sh";

// Ties the init and destroy calls to a scope, so the throw after a failed spawn releases them too.
struct SpawnActions {
  posix_spawn_file_actions_t actions;
  SpawnActions() { posix_spawn_file_actions_init(&actions); }
  ~SpawnActions() { posix_spawn_file_actions_destroy(&actions); }
};

struct SpawnAttributes {
  posix_spawnattr_t attributes;
  SpawnAttributes() { posix_spawnattr_init(&attributes); }
  ~SpawnAttributes() { posix_spawnattr_destroy(&attributes); }
};

}  // namespace

std::filesystem::path write_upgrade_script(const UpdatePaths& paths) {
  auto script = paths.top / SCRIPT_FILE;
  std::ofstream out(script, std::ios::binary | std::ios::trunc);
  out << upgrade_sh(paths);
  out.close();
  // Closing flushes the buffer, so this one test catches a failed open, a short write and a full
  // disk.
  if (!out) throw std::runtime_error("cannot write " + script.string());
  std::filesystem::permissions(script, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
  return script;
}

void start_upgrade_script(const std::filesystem::path& script, const UpdatePaths& paths) {
  SpawnActions files;
  // The script's own "cd .." reaches the top folder only when it starts in the program's folder.
  posix_spawn_file_actions_addchdir_np(&files.actions, paths.program.c_str());
  for (int fd = 0; fd <= 2; ++fd)
    posix_spawn_file_actions_addopen(&files.actions, fd, "/dev/null", fd == 0 ? O_RDONLY : O_WRONLY, 0);

  // A session of its own, so the script outlives this process and its
  // terminal; the signal mask and ignored signals of the service's threads
  // would otherwise pass on to the new program.
  SpawnAttributes attributes;
  sigset_t none, defaults;
  sigemptyset(&none);
  sigemptyset(&defaults);
  for (int s : {SIGINT, SIGTERM, SIGHUP, SIGPIPE}) sigaddset(&defaults, s);
  posix_spawnattr_setsigmask(&attributes.attributes, &none);
  posix_spawnattr_setsigdefault(&attributes.attributes, &defaults);
  posix_spawnattr_setflags(&attributes.attributes, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

  std::string shell = SHELL, path = script.string();
  char* argv[] = {shell.data(), path.data(), nullptr};
  pid_t pid = 0;
  // posix_spawn returns the error number instead of setting errno, so strerror gets the result
  // itself.
  int error = posix_spawn(&pid, SHELL, &files.actions, &attributes.attributes, argv, environ);
  if (error != 0) throw std::runtime_error("cannot start " + path + ": " + std::strerror(error));
}

}  // namespace update
