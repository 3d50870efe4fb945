/*
 * Keeps a simulated file system twice over, as it is now and as it stands on disk. A public change
 * builds a DiskOp, apply carries it out, and only then does it join the record; replay sends
 * recorded operations through the same apply. Content and entry changes stay pending until a sync
 * copies the current state over the on-disk one, and cut builds a new disk from the on-disk state
 * plus, if asked, some of what is pending. Node ids start at 1, which leaves 0 free to mean every
 * node in a sync and removal in an entry.
 */
#include "power_cut_disk.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <stdexcept>

namespace fs = std::filesystem;

namespace testsupport {

namespace {

constexpr std::uint64_t PAGE = 4096;

// A write past the end fills the gap with zeros: 2 bytes at offset 5 of a 3-byte file give 7
// bytes, with 3 and 4 zero. A cut that keeps a late page but drops an earlier one leaves such a
// hole.
void write_into(std::string& data, std::uint64_t offset, const std::string& bytes) {
  if (data.size() < offset + bytes.size()) data.resize(offset + bytes.size(), '\0');
  std::copy(bytes.begin(), bytes.end(), data.begin() + static_cast<std::ptrdiff_t>(offset));
}

void apply_write(std::string& data, const DiskOp& w) {
  if (w.kind == DiskOp::resize)
    data.resize(w.offset, '\0');
  else
    write_into(data, w.offset, w.bytes);
}

}  // namespace

PowerCutDisk::PowerCutDisk() { nodes_[ROOT_NODE].kind = NodeKind::folder, nodes_[ROOT_NODE].mode = 0755; }

std::optional<NodeId> PowerCutDisk::entry(NodeId folder, const std::string& name) const {
  auto f = nodes_.find(folder);
  if (f == nodes_.end() || f->second.kind != NodeKind::folder) return std::nullopt;
  auto e = f->second.entries.find(name);
  if (e == f->second.entries.end()) return std::nullopt;
  return e->second;
}

// Symlinks are not followed: entry finds nothing below a node that is no folder. "/" has no
// relative part, so it gives the root.
std::optional<NodeId> PowerCutDisk::find(const std::string& path) const {
  NodeId at = ROOT_NODE;
  for (const auto& part : fs::path(path).relative_path()) {
    if (part.empty() || part == ".") continue;
    auto next = entry(at, part.string());
    if (!next) return std::nullopt;
    at = *next;
  }
  return at;
}

std::vector<std::string> PowerCutDisk::names(NodeId folder) const {
  std::vector<std::string> out;
  for (const auto& [name, node] : nodes_.at(folder).entries) out.push_back(name);
  return out;
}

NodeId PowerCutDisk::make(NodeId folder, const std::string& name, NodeKind kind, mode_t mode,
                          const std::string& target) {
  DiskOp op{.kind = DiskOp::make, .node = next_, .other = folder, .name = name, .node_kind = kind, .bytes = target,
            .mode = mode};
  // Applied before it is recorded, so an operation that throws never enters the record. apply
  // moves next_ on by one, hence next_ - 1 below.
  apply(op);
  record_.push_back(std::move(op));
  return next_ - 1;
}

// Removes the name only. The node stays in nodes_, so open handles still work and a cut can bring
// the file back.
void PowerCutDisk::unlink(NodeId folder, const std::string& name) {
  DiskOp op{.kind = DiskOp::unlink, .node = folder, .name = name};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::rename(NodeId from, const std::string& from_name, NodeId to, const std::string& to_name) {
  DiskOp op{.kind = DiskOp::rename, .node = from, .other = to, .name = from_name, .other_name = to_name};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::write(NodeId file, std::uint64_t offset, const std::string& bytes) {
  DiskOp op{.kind = DiskOp::write, .node = file, .bytes = bytes, .offset = offset};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::resize(NodeId file, std::uint64_t size) {
  DiskOp op{.kind = DiskOp::resize, .node = file, .offset = size};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::sync(NodeId node) {
  DiskOp op{.kind = DiskOp::sync, .node = node};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::chmod(NodeId node, mode_t mode) {
  DiskOp op{.kind = DiskOp::chmod, .node = node, .mode = mode};
  apply(op);
  record_.push_back(std::move(op));
}

void PowerCutDisk::set_entry(NodeId folder, const std::string& name, NodeId node, std::vector<EntryChange>& change) {
  auto& entries = nodes_.at(folder).entries;
  if (node)
    entries[name] = node;
  else
    entries.erase(name);
  change.push_back({folder, name, node});
}

void PowerCutDisk::apply(const DiskOp& op) {
  std::vector<EntryChange> change;
  switch (op.kind) {
    case DiskOp::make: {
      // Later operations refer to nodes by id, so a replay must hand out the same ids as the
      // recorded run did.
      if (op.node != next_) throw std::logic_error("replayed out of order");
      Node& n = nodes_[next_++];
      n.kind = op.node_kind;
      n.mode = op.mode;
      // A symlink's target counts as on disk at once; whether the link survives a cut depends on
      // its folder entry alone.
      if (op.node_kind == NodeKind::symlink) n.data = n.on_disk = op.bytes;
      set_entry(op.other, op.name, op.node, change);
      break;
    }
    case DiskOp::unlink:
      set_entry(op.node, op.name, 0, change);
      break;
    case DiskOp::rename: {
      NodeId moved = nodes_.at(op.node).entries.at(op.name);
      // Both halves go into one change, so a cut that picks a prefix of the changes takes or
      // leaves them together. A file already at the target name loses that entry here.
      set_entry(op.other, op.other_name, moved, change);
      set_entry(op.node, op.name, 0, change);
      break;
    }
    case DiskOp::write:
    case DiskOp::resize: {
      Node& n = nodes_.at(op.node);
      apply_write(n.data, op);
      if (op.kind == DiskOp::resize) {
        n.unsynced_writes.push_back(op);
        break;
      }
      // Page by page: a cut may keep any of them.
      for (std::uint64_t at = op.offset; at < op.offset + op.bytes.size();) {
        // Each piece ends at a page boundary or at the end of the write: 5000 bytes at offset 4000
        // become pieces of 96, 4096 and 808 bytes.
        std::uint64_t end = std::min<std::uint64_t>((at / PAGE + 1) * PAGE, op.offset + op.bytes.size());
        n.unsynced_writes.push_back(
            DiskOp{.kind = DiskOp::write, .node = op.node, .bytes = op.bytes.substr(at - op.offset, end - at), .offset = at});
        at = end;
      }
      break;
    }
    case DiskOp::sync: {
      if (op.node == 0) {
        for (auto& [id, n] : nodes_) {
          n.on_disk = n.data;
          n.unsynced_writes.clear();
          n.entries_on_disk = n.entries;
        }
        unsynced_entries_.clear();
        break;
      }
      Node& n = nodes_.at(op.node);
      n.on_disk = n.data;
      n.unsynced_writes.clear();
      n.entries_on_disk = n.entries;
      // This folder's part of the changes not yet on disk is now on it.
      for (auto& c : unsynced_entries_)
        std::erase_if(c, [&](const EntryChange& e) { return e.folder == op.node; });
      // After a rename between two folders, a sync of one removes just its half; the other half
      // stays pending. Changes left empty are dropped so that cut does not count them.
      std::erase_if(unsynced_entries_, [](const auto& c) { return c.empty(); });
      break;
    }
    case DiskOp::chmod:
      // The mode has no on-disk twin: it holds through a cut without a sync.
      nodes_.at(op.node).mode = op.mode;
      break;
  }
  if (!change.empty()) unsynced_entries_.push_back(std::move(change));
}

// Unlike sync(0), this is not recorded, and it clears the record, so a later replay has to start
// from a copy of the disk taken at this point.
void PowerCutDisk::sync_everything() {
  for (auto& [id, n] : nodes_) {
    n.on_disk = n.data;
    n.unsynced_writes.clear();
    n.entries_on_disk = n.entries;
  }
  unsynced_entries_.clear();
  record_.clear();
}

PowerCutDisk PowerCutDisk::cut(CutKind kind, std::mt19937_64& random) const {
  PowerCutDisk after;
  // Ids go on from here, so the id of a node lost in the cut is not given to a new one.
  after.next_ = next_;
  after.nodes_ = nodes_;
  for (auto& [id, n] : after.nodes_) {
    n.data = n.on_disk;
    n.entries = n.entries_on_disk;
    if (kind == CutKind::random_subset)
      for (const auto& w : n.unsynced_writes)
        if (random() % 2) apply_write(n.data, w);
  }
  if (kind == CutKind::random_subset) {
    // From none to all of them: with 3 pending changes, kept is 0 to 3.
    size_t kept = random() % (unsynced_entries_.size() + 1);
    for (size_t i = 0; i < kept; ++i)
      for (const auto& e : unsynced_entries_[i]) {
        auto& entries = after.nodes_.at(e.folder).entries;
        if (e.node)
          entries[e.name] = e.node;
        else
          entries.erase(e.name);
      }
  }
  // What no folder names is gone; the rest is on disk.
  std::vector<NodeId> reached{ROOT_NODE};
  // Walks by index because the list grows as children are found. A node named twice, as when only
  // the target folder of a rename was synced, is listed twice and the set below merges it.
  for (size_t i = 0; i < reached.size(); ++i)
    for (const auto& [name, child] : after.nodes_.at(reached[i]).entries) reached.push_back(child);
  std::set<NodeId> kept(reached.begin(), reached.end());
  std::erase_if(after.nodes_, [&](const auto& n) { return !kept.count(n.first); });
  for (auto& [id, n] : after.nodes_) {
    n.on_disk = n.data;
    n.unsynced_writes.clear();
    n.entries_on_disk = n.entries;
  }
  return after;
}

// The disk must be in the state the recording began with. A count beyond the end of ops applies
// them all.
PowerCutDisk PowerCutDisk::replay(const std::vector<DiskOp>& ops, size_t count) const {
  PowerCutDisk out = *this;
  out.record_.clear();
  for (size_t i = 0; i < count && i < ops.size(); ++i) out.apply(ops[i]);
  return out;
}

void PowerCutDisk::write_node(NodeId id, const fs::path& path) const {
  const Node& n = nodes_.at(id);
  switch (n.kind) {
    case NodeKind::folder:
      fs::create_directories(path);
      for (const auto& [name, child] : n.entries) write_node(child, path / name);
      break;
    case NodeKind::symlink:
      fs::create_symlink(n.data, path);
      // Returns before the permissions call, which would follow the link and change its target.
      return;
    case NodeKind::file: {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out.write(n.data.data(), static_cast<std::streamsize>(n.data.size()));
      // Also catches a file that could not be opened, as the stream has failed by then.
      if (!out.flush()) throw std::runtime_error("cannot write " + path.string());
      break;
    }
  }
  // Set after the children are written, since a folder without write permission could refuse them.
  fs::permissions(path, static_cast<fs::perms>(n.mode & 07777));
}

void PowerCutDisk::write_out(const fs::path& folder) const {
  for (const auto& [name, child] : nodes_.at(ROOT_NODE).entries) write_node(child, folder / name);
}

}  // namespace testsupport
