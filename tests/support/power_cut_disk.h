// A disk that can lose power: the files and folders of a file system in
// memory, each with what it holds now and what of it is on the platter.
//
// The model. A file's writes and size changes since its last fsync are in a
// write-back cache only; a folder's entries made, replaced or removed since
// its last fsync (create, mkdir, rename, unlink, rmdir, symlink) likewise.
// fsync of a file puts its content on disk; fsync of a folder puts its
// entries on disk (not the content of the files they name). A power cut
// keeps what is on disk and, by the kind of cut:
//   - drop_unsynced: nothing else. The least that POSIX promises, and what a
//     file system with delayed allocation gives for a file written and
//     renamed without fsync: a folder synced later holds the new name of a
//     file whose content never reached the disk (an empty file).
//   - random_subset: besides, for each file, a random subset of its unsynced
//     writes (split into 4 KiB pages), applied in their order, so that a file
//     may come back torn anywhere; and a random prefix of the unsynced
//     folder changes of the whole file system, in their order. Data pages
//     are written back in any order by the cache and the drive, but the
//     changes of folders go through a journal that commits them in order, as
//     the common journalling file systems do; a rename is one change, so it
//     is never half done.
// A file that no folder on disk names is gone after the cut.
//
// Every change is recorded as an operation, so that the disk after a cut at
// any point of a run can be made again later from the state the recording
// began with (`replay`), without running the workload again.
#pragma once

#include <sys/types.h>

#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace testsupport {

using NodeId = std::uint64_t;
inline constexpr NodeId ROOT_NODE = 1;

enum class NodeKind { file, folder, symlink };
enum class CutKind { drop_unsynced, random_subset };

struct DiskOp {
  enum Kind { make, unlink, rename, write, resize, sync, chmod } kind;
  NodeId node = 0;  // the node; unlink, rename: the folder
  NodeId other = 0;  // make: the folder; rename: the target folder
  std::string name{}, other_name{};  // make, unlink, rename; rename: the target name
  NodeKind node_kind = NodeKind::file;  // make
  std::string bytes{};  // write: the data; make of a symlink: its target
  std::uint64_t offset = 0;  // write: where; resize: the new size
  mode_t mode = 0;  // make, chmod
};

class PowerCutDisk {
 public:
  PowerCutDisk();  // an empty root folder, on disk

  // Path lookups, from the root: "a/b" or "/a/b".
  std::optional<NodeId> find(const std::string& path) const;
  std::optional<NodeId> entry(NodeId folder, const std::string& name) const;
  NodeKind kind(NodeId n) const { return nodes_.at(n).kind; }
  const std::string& content(NodeId n) const { return nodes_.at(n).data; }  // a symlink: its target
  mode_t mode(NodeId n) const { return nodes_.at(n).mode; }
  std::vector<std::string> names(NodeId folder) const;
  bool exists(NodeId n) const { return nodes_.count(n) != 0; }

  // Changes: each is applied and recorded.
  NodeId make(NodeId folder, const std::string& name, NodeKind kind, mode_t mode, const std::string& target = "");
  void unlink(NodeId folder, const std::string& name);
  void rename(NodeId from, const std::string& from_name, NodeId to, const std::string& to_name);
  void write(NodeId file, std::uint64_t offset, const std::string& bytes);
  void resize(NodeId file, std::uint64_t size);
  void sync(NodeId node);  // ROOT_NODE... any node; 0: every file and folder (sync(1), syncfs)
  void chmod(NodeId node, mode_t mode);

  // Everything on disk, as after a long quiet time; the record starts afresh.
  void sync_everything();
  const std::vector<DiskOp>& record() const { return record_; }
  // The disk after a power cut now.
  PowerCutDisk cut(CutKind kind, std::mt19937_64& random) const;
  // The disk after the first `count` operations of `ops`, applied to this one.
  PowerCutDisk replay(const std::vector<DiskOp>& ops, size_t count) const;
  // Writes the tree into `folder`, which must exist.
  void write_out(const std::filesystem::path& folder) const;

 private:
  struct Node {
    NodeKind kind = NodeKind::file;
    mode_t mode = 0644;
    std::string data, on_disk;
    std::vector<DiskOp> unsynced_writes;  // write and resize
    std::map<std::string, NodeId> entries, entries_on_disk;
  };
  // One change of folders, applied together at a cut: entry -> node, 0 removes.
  struct EntryChange {
    NodeId folder;
    std::string name;
    NodeId node;
  };
  void apply(const DiskOp& op);
  void set_entry(NodeId folder, const std::string& name, NodeId node, std::vector<EntryChange>& change);
  void write_node(NodeId n, const std::filesystem::path& path) const;

  std::map<NodeId, Node> nodes_;
  NodeId next_ = ROOT_NODE + 1;
  std::vector<std::vector<EntryChange>> unsynced_entries_;
  std::vector<DiskOp> record_;
};

}  // namespace testsupport
