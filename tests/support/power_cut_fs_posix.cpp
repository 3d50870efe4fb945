// Serves a PowerCutDisk as a mounted folder by answering FUSE requests from it. One thread runs
// the FUSE loop; each handler turns a path or an open file's handle into a node id and works on
// the disk under the mutex in State, the same one that with_disk and recorded take in the test's
// thread. A handle holds the node id, or 0 for the control file, whose reads and writes go to
// control_text and control_command instead of to a node. The constructor mounts before it starts
// the loop, and the destructor takes both down in a fixed order.
#define FUSE_USE_VERSION 31
#include <fuse.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <mutex>
#include <sstream>
#include <stdexcept>
#include <thread>

#include "power_cut_fs.h"

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr const char* CONTROL = "/.powercut";

}  // namespace

// The mutex guards the disk, which the loop thread and the test's thread both use. FUSE carries a
// pointer to this struct as its private data, so it has to outlive the loop.
struct PowerCutFolder::State {
  std::mutex m;
  PowerCutDisk disk;
  struct fuse* fuse = nullptr;
  std::thread loop;
};

namespace {

// Works only inside a request, as the FUSE context belongs to the request being handled on this
// thread.
PowerCutFolder::State& state() {
  return *static_cast<PowerCutFolder::State*>(fuse_get_context()->private_data);
}

// The folder holding `path` and the last name of it.
std::optional<std::pair<NodeId, std::string>> parent_of(const PowerCutDisk& d, const char* path) {
  // "/a/b" gives the node of "/a" and the name "b"; the last name itself need not exist.
  fs::path p(path);
  auto folder = d.find(p.parent_path().string());
  if (!folder || d.kind(*folder) != NodeKind::folder) return std::nullopt;
  return std::make_pair(*folder, p.filename().string());
}

int fill_stat(const PowerCutDisk& d, NodeId n, struct stat* st) {
  std::memset(st, 0, sizeof *st);
  // The kernel gets to see this number because fs_init sets use_ino.
  st->st_ino = n;
  st->st_uid = getuid();
  st->st_gid = getgid();
  switch (d.kind(n)) {
    case NodeKind::folder:
      st->st_mode = S_IFDIR | (d.mode(n) & 07777);
      st->st_nlink = 2;
      break;
    case NodeKind::symlink:
      st->st_mode = S_IFLNK | 0777;
      st->st_nlink = 1;
      st->st_size = static_cast<off_t>(d.content(n).size());
      break;
    case NodeKind::file:
      st->st_mode = S_IFREG | (d.mode(n) & 07777);
      st->st_nlink = 1;
      st->st_size = static_cast<off_t>(d.content(n).size());
      // Counted in units of 512 bytes, rounded up: 1025 bytes are 3 blocks.
      st->st_blocks = (st->st_size + 511) / 512;
      break;
  }
  return 0;
}

// Runs a request on the disk under the lock; a missing entry is ENOENT.
template <class F>
int on_disk(F&& f) {
  auto& s = state();
  // The mutex is not recursive, so f must not call on_disk, control_text or control_command.
  std::lock_guard lock(s.m);
  try {
    return f(s.disk);
  } catch (const std::out_of_range&) {
    // The disk's lookups by id throw this, for example when a handle is used after a cut has
    // dropped its node.
    return -ENOENT;
  }
}

int control_command(const std::string& text) {
  auto& s = state();
  std::lock_guard lock(s.m);
  std::istringstream in(text);
  std::string word, mode;
  unsigned long long seed = 0;
  in >> word >> mode >> seed;
  // Reading by words ignores the newline that echo adds. "cut random 7" gives mode "random" and
  // seed 7; with no seed given it stays 0.
  if (word == "sync") {
    s.disk.sync_everything();
  } else if (word == "syncfs") {
    s.disk.sync(0);
  } else if (word == "cut") {
    std::mt19937_64 random(seed);
    // The disk that cut returns has an empty record, so counting starts again from zero.
    s.disk = s.disk.cut(mode == "random" ? CutKind::random_subset : CutKind::drop_unsynced, random);
  } else {
    return -EINVAL;
  }
  return 0;
}

std::string control_text() {
  auto& s = state();
  std::lock_guard lock(s.m);
  size_t syncs = 0, renames = 0;
  for (const auto& op : s.disk.record()) {
    // Counts syncs of files and folders alike, and a "syncfs" as one.
    syncs += op.kind == DiskOp::sync;
    renames += op.kind == DiskOp::rename;
  }
  return "ops " + std::to_string(s.disk.record().size()) + " fsyncs " + std::to_string(syncs) + " renames " +
         std::to_string(renames) + "\n";
}

void* fs_init(struct fuse_conn_info*, struct fuse_config* cfg) {
  // Nothing cached in the kernel: after a cut the mount shows the disk.
  cfg->entry_timeout = cfg->attr_timeout = cfg->negative_timeout = 0;
  cfg->use_ino = 1;
  // Without this, libfuse renames a file that is removed while open to a hidden name, and those
  // renames would land in the disk's record. The price is that requests for such a file may come
  // without a path.
  cfg->hard_remove = 1;
  cfg->kernel_cache = 0;
  // What init returns becomes the private data of later requests, so state() depends on this being
  // the same pointer.
  return fuse_get_context()->private_data;
}

int fs_getattr(const char* path, struct stat* st, struct fuse_file_info* fi) {
  // No path: an open file already removed.
  if (!path) return fi && fi->fh ? on_disk([&](PowerCutDisk& d) { return fill_stat(d, fi->fh, st); }) : -ENOENT;
  // The control file is no node of the disk: it is answered here and does not appear in a listing
  // of the folder.
  if (std::strcmp(path, CONTROL) == 0) {
    std::memset(st, 0, sizeof *st);
    st->st_mode = S_IFREG | 0600;
    st->st_nlink = 1;
    return 0;
  }
  return on_disk([&](PowerCutDisk& d) {
    auto n = d.find(path);
    return n ? fill_stat(d, *n, st) : -ENOENT;
  });
}

int fs_readdir(const char* path, void* buf, fuse_fill_dir_t fill, off_t, struct fuse_file_info*,
               enum fuse_readdir_flags) {
  return on_disk([&](PowerCutDisk& d) {
    auto n = d.find(path);
    if (!n) return -ENOENT;
    if (d.kind(*n) != NodeKind::folder) return -ENOTDIR;
    fill(buf, ".", nullptr, 0, fuse_fill_dir_flags{});
    fill(buf, "..", nullptr, 0, fuse_fill_dir_flags{});
    // Offset 0 tells FUSE that the whole listing is delivered in one call.
    for (const auto& name : d.names(*n)) fill(buf, name.c_str(), nullptr, 0, fuse_fill_dir_flags{});
    return 0;
  });
}

int make_node(const char* path, NodeKind kind, mode_t mode, const std::string& target, struct fuse_file_info* fi) {
  return on_disk([&](PowerCutDisk& d) {
    auto at = parent_of(d, path);
    if (!at) return -ENOENT;
    if (d.entry(at->first, at->second)) return -EEXIST;
    NodeId n = d.make(at->first, at->second, kind, mode & 07777, target);
    // Reads and writes go by this id rather than the path, so they reach the same file after a
    // rename or unlink.
    if (fi) fi->fh = n;
    return 0;
  });
}

int fs_mkdir(const char* path, mode_t mode) { return make_node(path, NodeKind::folder, mode, "", nullptr); }
int fs_symlink(const char* target, const char* path) { return make_node(path, NodeKind::symlink, 0777, target, nullptr); }

int fs_create(const char* path, mode_t mode, struct fuse_file_info* fi) {
  return make_node(path, NodeKind::file, mode, "", fi);
}

int fs_readlink(const char* path, char* buf, size_t size) {
  return on_disk([&](PowerCutDisk& d) {
    auto n = d.find(path);
    if (!n || d.kind(*n) != NodeKind::symlink) return -EINVAL;
    // FUSE expects a terminated string and 0, not the length; a target too long for the buffer is
    // cut short.
    std::snprintf(buf, size, "%s", d.content(*n).c_str());
    return 0;
  });
}

int remove_entry(const char* path, bool folder) {
  return on_disk([&](PowerCutDisk& d) {
    auto at = parent_of(d, path);
    if (!at) return -ENOENT;
    auto n = d.entry(at->first, at->second);
    if (!n) return -ENOENT;
    if (folder && d.kind(*n) != NodeKind::folder) return -ENOTDIR;
    if (!folder && d.kind(*n) == NodeKind::folder) return -EISDIR;
    // The disk's unlink takes away the entry without looking at what is below it, so a full folder
    // has to be refused here.
    if (folder && !d.names(*n).empty()) return -ENOTEMPTY;
    d.unlink(at->first, at->second);
    return 0;
  });
}

int fs_unlink(const char* path) { return remove_entry(path, false); }
int fs_rmdir(const char* path) { return remove_entry(path, true); }

int fs_rename(const char* from, const char* to, unsigned int flags) {
  // Other flags, such as an exchange of two names, have no counterpart in DiskOp.
  if (flags & ~RENAME_NOREPLACE) return -EINVAL;
  return on_disk([&](PowerCutDisk& d) {
    auto a = parent_of(d, from), b = parent_of(d, to);
    if (!a || !b || !d.entry(a->first, a->second)) return -ENOENT;
    auto replaced = d.entry(b->first, b->second);
    if (replaced && (flags & RENAME_NOREPLACE)) return -EEXIST;
    if (replaced && d.kind(*replaced) == NodeKind::folder && !d.names(*replaced).empty()) return -ENOTEMPTY;
    d.rename(a->first, a->second, b->first, b->second);
    return 0;
  });
}

int fs_open(const char* path, struct fuse_file_info* fi) {
  if (std::strcmp(path, CONTROL) == 0) {
    // getattr reports size 0 for the control file; without direct I/O the kernel would take it as
    // empty and not pass the read on.
    fi->direct_io = 1;
    fi->fh = 0;
    return 0;
  }
  return on_disk([&](PowerCutDisk& d) {
    auto n = d.find(path);
    if (!n) return -ENOENT;
    if (d.kind(*n) != NodeKind::file) return -EISDIR;
    // The truncation is a change like any other, pending until a sync, so a cut can bring the old
    // content back. A file already empty adds nothing to the record.
    if ((fi->flags & O_TRUNC) && !d.content(*n).empty()) d.resize(*n, 0);
    fi->fh = *n;
    return 0;
  });
}

int fs_read(const char* path, char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  if (fi->fh == 0) {
    std::string text = control_text();
    if (static_cast<size_t>(offset) >= text.size()) return 0;
    size_t n = std::min(size, text.size() - static_cast<size_t>(offset));
    std::memcpy(buf, text.data() + offset, n);
    return static_cast<int>(n);
  }
  (void)path;
  return on_disk([&](PowerCutDisk& d) {
    const std::string& data = d.content(fi->fh);
    if (static_cast<size_t>(offset) >= data.size()) return 0;
    // Reads stop at the end of the file: 4096 bytes asked at offset 8 of a 10-byte file give 2,
    // and from offset 10 on the answer is 0.
    size_t n = std::min(size, data.size() - static_cast<size_t>(offset));
    std::memcpy(buf, data.data() + offset, n);
    return static_cast<int>(n);
  });
}

int fs_write(const char*, const char* buf, size_t size, off_t offset, struct fuse_file_info* fi) {
  if (fi->fh == 0) {
    // Each write call is taken as one whole command, whatever its offset. A word that is not known
    // comes back to the writer as EINVAL.
    int r = control_command(std::string(buf, size));
    return r < 0 ? r : static_cast<int>(size);
  }
  return on_disk([&](PowerCutDisk& d) {
    d.write(fi->fh, static_cast<std::uint64_t>(offset), std::string(buf, size));
    return static_cast<int>(size);
  });
}

int fs_truncate(const char* path, off_t size, struct fuse_file_info* fi) {
  // A shell's redirection may truncate the file before it writes the command, so this has to
  // succeed.
  if (std::strcmp(path ? path : "", CONTROL) == 0) return 0;
  return on_disk([&](PowerCutDisk& d) {
    auto n = fi ? std::optional<NodeId>(fi->fh) : d.find(path);
    if (!n) return -ENOENT;
    d.resize(*n, static_cast<std::uint64_t>(size));
    return 0;
  });
}

// The flag for data only is ignored: fdatasync and fsync do the same. For a file this leaves its
// name pending until the folder is synced too.
int fs_fsync(const char* path, int, struct fuse_file_info* fi) {
  return on_disk([&](PowerCutDisk& d) {
    auto n = fi && fi->fh ? std::optional<NodeId>(fi->fh) : d.find(path);
    if (!n) return -ENOENT;
    d.sync(*n);
    return 0;
  });
}

int fs_fsyncdir(const char* path, int, struct fuse_file_info*) {
  return on_disk([&](PowerCutDisk& d) {
    // Found by path, as no handler here stores a node id for an open folder.
    auto n = d.find(path);
    if (!n) return -ENOENT;
    d.sync(*n);
    return 0;
  });
}

int fs_chmod(const char* path, mode_t mode, struct fuse_file_info* fi) {
  return on_disk([&](PowerCutDisk& d) {
    auto n = fi && fi->fh ? std::optional<NodeId>(fi->fh) : d.find(path);
    if (!n) return -ENOENT;
    d.chmod(*n, mode & 07777);
    return 0;
  });
}

// Owner and times are accepted but not kept, so programs that set them carry on. stat goes on
// showing this process's user and group, and times of zero.
int fs_chown(const char*, uid_t, gid_t, struct fuse_file_info*) { return 0; }
int fs_utimens(const char*, const struct timespec*, struct fuse_file_info*) { return 0; }

// Plenty of room: the program warns below a free-space limit.
int fs_statfs(const char*, struct statvfs* st) {
  std::memset(st, 0, sizeof *st);
  st->f_bsize = st->f_frsize = 4096;
  // 16 << 20 blocks of 4096 bytes are 64 GiB, reported as wholly free however much the disk holds.
  st->f_blocks = st->f_bfree = st->f_bavail = 16u << 20;
  st->f_files = st->f_ffree = 1u << 20;
  st->f_namemax = 255;
  return 0;
}

// Members not set stay null and libfuse deals with those requests itself; a hard link, for one, is
// refused. No handler runs on close, so closing a file syncs nothing.
const struct fuse_operations OPERATIONS = [] {
  struct fuse_operations o {};
  o.init = fs_init;
  o.getattr = fs_getattr;
  o.readdir = fs_readdir;
  o.mkdir = fs_mkdir;
  o.symlink = fs_symlink;
  o.readlink = fs_readlink;
  o.create = fs_create;
  o.unlink = fs_unlink;
  o.rmdir = fs_rmdir;
  o.rename = fs_rename;
  o.open = fs_open;
  o.read = fs_read;
  o.write = fs_write;
  o.truncate = fs_truncate;
  o.fsync = fs_fsync;
  o.fsyncdir = fs_fsyncdir;
  o.chmod = fs_chmod;
  o.chown = fs_chown;
  o.utimens = fs_utimens;
  o.statfs = fs_statfs;
  return o;
}();

}  // namespace

// Checks only the device and the mount helper, so the constructor can still throw after this
// returns nullopt.
std::optional<std::string> PowerCutFolder::unavailable() {
  int fd = open("/dev/fuse", O_RDWR);
  if (fd < 0) return std::string("/dev/fuse cannot be opened: ") + std::strerror(errno);
  close(fd);
  if (geteuid() != 0 && access("/usr/bin/fusermount3", X_OK) != 0)
    return std::string("not root, and no fusermount3 to mount as another user");
  return std::nullopt;
}

PowerCutFolder::PowerCutFolder(fs::path mountpoint) : mountpoint_(std::move(mountpoint)), state_(new State) {
  const char* argv[] = {"powercut", "-o", "fsname=powercut,subtype=powercut"};
  struct fuse_args args = FUSE_ARGS_INIT(3, const_cast<char**>(argv));
  state_->fuse = fuse_new(&args, &OPERATIONS, sizeof OPERATIONS, state_.get());
  fuse_opt_free_args(&args);
  if (!state_->fuse) throw std::runtime_error("fuse_new failed");
  if (fuse_mount(state_->fuse, mountpoint_.c_str()) != 0) {
    // The destructor does not run when a constructor throws, so the FUSE handle is released here;
    // state_ frees itself.
    fuse_destroy(state_->fuse);
    throw std::runtime_error("cannot mount a FUSE folder at " + mountpoint_.string());
  }
  // The mount is already in place, so a request made before the loop runs waits for it. fuse_loop
  // handles one request at a time.
  state_->loop = std::thread([f = state_->fuse] { fuse_loop(f); });
}

PowerCutFolder::~PowerCutFolder() {
  // Only sets a flag, which the loop does not see while it waits for a request; the unmount is
  // what wakes it. The handle may be destroyed only after the join, since the loop uses it until
  // then.
  fuse_exit(state_->fuse);
  fuse_unmount(state_->fuse);
  state_->loop.join();
  fuse_destroy(state_->fuse);
}

void PowerCutFolder::with_disk(const std::function<void(PowerCutDisk&)>& fn) {
  // fn must not touch files of the mount: the loop thread would wait for this lock while fn waits
  // for its answer.
  std::lock_guard lock(state_->m);
  fn(state_->disk);
}

size_t PowerCutFolder::recorded() {
  std::lock_guard lock(state_->m);
  return state_->disk.record().size();
}

}  // namespace testsupport
