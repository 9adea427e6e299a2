// The call recorder, the model of what a crash keeps, and the walk over the
// crash states of a log.
#include "support/crash_states.h"

#include <algorithm>
#include <cstring>
#include <random>
#include <set>
#include <string_view>
#include <utility>

namespace {

// Records the file calls that change something and rebuilds from that log the files a crash could
// leave. A recorded call goes to the inner layer first; if it succeeds it is applied to the model
// and appended to the log, and begin() makes the model as it stands the starting point. The
// explorer replays prefixes of the log on copies of that start, picks a version for each change
// not yet synced, and hands each image new to its stage to the visitor. Ops carry the model's
// inode numbers, so a log must be replayed on the start it was recorded from.
std::string directory_of(const std::string& name) {
  size_t slash = name.rfind('/');
  return slash == std::string::npos ? "." : name.substr(0, slash);
}

bool is_sync(const FileOp& op) {
  return op.kind == FileOpKind::SYNC_FILE || op.kind == FileOpKind::SYNC_DIRECTORY;
}

// Which ops of the first `prefix` are not yet stable at that moment: a data
// change until a later sync of its inode, a name change until a later sync
// of its directory. Syncs themselves hold nothing.
std::vector<bool> pending_at(const std::vector<FileOp>& ops, size_t prefix) {
  // The answer depends on the prefix: for write, sync, write on one inode, prefix 1 gives {true},
  // while prefix 3 gives {false, false, true}.
  std::vector<bool> pending(prefix, false);
  for (size_t i = 0; i < prefix; ++i) {
    const FileOp& op = ops[i];
    if (is_sync(op)) continue;
    // Data is matched by inode, so a sync through another handle of the same file counts. Links
    // and removals are matched by directory, and a file sync alone leaves them pending.
    bool data = op.kind == FileOpKind::WRITE || op.kind == FileOpKind::TRUNCATE;
    bool stabilised = false;
    for (size_t j = i + 1; j < prefix && !stabilised; ++j) {
      const FileOp& later = ops[j];
      stabilised =
          data ? later.kind == FileOpKind::SYNC_FILE && later.inode == op.inode
               : later.kind == FileOpKind::SYNC_DIRECTORY && later.directory == op.directory;
    }
    pending[i] = !stabilised;
  }
  return pending;
}

// The versions in which a change not yet stable may survive, lost first and
// whole last.
std::vector<OpKeep> versions_of(const FileOp& op, const ExploreLimits& limits) {
  int sectors = op_sector_count(op);
  std::vector<OpKeep> versions;
  if (op.kind != FileOpKind::WRITE || sectors == 1) {
    versions.push_back(OpKeep(static_cast<size_t>(sectors), false));
    versions.push_back(OpKeep(static_cast<size_t>(sectors), true));
    return versions;
  }
  if (sectors <= limits.all_sector_subsets_up_to) {
    // Counting the mask upwards puts lost (0) first and whole last. With three sectors there are 8
    // versions, and mask 5 keeps the first and third. The shift needs the limit to stay below 32.
    for (uint32_t mask = 0; mask < (1u << sectors); ++mask) {
      OpKeep keep(static_cast<size_t>(sectors));
      for (int s = 0; s < sectors; ++s) keep[static_cast<size_t>(s)] = (mask >> s) & 1;
      versions.push_back(std::move(keep));
    }
    return versions;
  }
  // A long write: every prefix of its sectors (a write cut off in order),
  // and each version missing one sector (sectors reordered on the way).
  for (int upto = 0; upto < sectors; ++upto) {
    // With upto at 0 this is the lost version, which must come first.
    OpKeep keep(static_cast<size_t>(sectors), false);
    std::fill(keep.begin(), keep.begin() + upto, true);
    versions.push_back(std::move(keep));
  }
  // Stops before the last sector, since a write missing only that one is already among the
  // prefixes. Eight sectors give 8 prefixes, 7 versions with a gap and the whole one, 16 in all.
  for (int missing = 0; missing < sectors - 1; ++missing) {
    OpKeep keep(static_cast<size_t>(sectors), true);
    keep[static_cast<size_t>(missing)] = false;
    versions.push_back(std::move(keep));
  }
  versions.push_back(OpKeep(static_cast<size_t>(sectors), true));
  return versions;
}

// Sectors are numbered from 1 at the first one the write touches, not from the file's start:
// {true, false, true} reads "sectors 1 3 of 3".
std::string describe_keep(const FileOp& op, const OpKeep& keep) {
  size_t kept = static_cast<size_t>(std::count(keep.begin(), keep.end(), true));
  if (kept == 0) return "lost";
  if (kept == keep.size()) return "whole";
  std::string text = "sectors";
  for (size_t s = 0; s < keep.size(); ++s) {
    if (!keep[s]) continue;
    text += ' ';
    text += std::to_string(s + 1);
  }
  text += " of ";
  text += std::to_string(op_sector_count(op));
  return text;
}

// FNV-1a over names and bytes. The map iterates in name order, so equal images hash alike however
// they came about.
uint64_t image_hash(const FileImage& image) {
  uint64_t hash = 14695981039346656037ull;
  auto mix = [&hash](const void* data, size_t n) {
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * 1099511628211ull;
  };
  for (const auto& [name, bytes] : image) {
    // The sizes mark where a name ends and its bytes begin; without them "a" holding "bc" would
    // feed in the same bytes as "ab" holding "c".
    uint64_t sizes[2] = {name.size(), bytes.size()};
    mix(sizes, sizeof sizes);
    mix(name.data(), name.size());
    mix(bytes.data(), bytes.size());
  }
  return hash;
}

// Replays in log order, so later writes land over earlier ones. Stable ops are applied whole,
// pending ones as `kept` says.
FileImage build_image(const DiskModel& start, const std::vector<FileOp>& ops, size_t prefix,
                      const std::vector<bool>& pending, const std::map<size_t, OpKeep>& kept) {
  DiskModel disk = start;
  for (size_t i = 0; i < prefix; ++i) {
    if (!pending[i]) {
      disk.apply(ops[i]);
      continue;
    }
    auto it = kept.find(i);
    // A pending op without an entry is lost. An entry with an empty keep would instead apply
    // whole, as apply() reads it.
    if (it != kept.end()) disk.apply(ops[i], it->second);
  }
  return disk.image();
}

}  // namespace

std::string describe_op(const FileOp& op) {
  switch (op.kind) {
    case FileOpKind::WRITE:
      return "write " + op.name + " at " + std::to_string(op.position) + ", " +
             std::to_string(op.bytes.size()) + " bytes";
    case FileOpKind::TRUNCATE:
      return "truncate " + op.name;
    case FileOpKind::LINK:
      return "create " + op.name;
    case FileOpKind::UNLINK:
      return "remove " + op.name;
    case FileOpKind::SYNC_FILE:
      return "sync " + op.name;
    case FileOpKind::SYNC_DIRECTORY:
      return "sync directory " + op.directory;
  }
  return "?";
}

int op_sector_count(const FileOp& op) {
  if (op.kind != FileOpKind::WRITE || op.bytes.empty()) return 1;
  // The end is exclusive, hence end - 1 below: 512 bytes at 0 touch one sector, while 100 bytes at
  // 500 end at 600 and touch two.
  int64_t end = op.position + static_cast<int64_t>(op.bytes.size());
  return static_cast<int>((end - 1) / CRASH_SECTOR_SIZE - op.position / CRASH_SECTOR_SIZE + 1);
}

// ---- DiskModel ----------------------------------------------------------------

DiskModel DiskModel::from_image(const FileImage& image) {
  DiskModel disk;
  for (const auto& [name, bytes] : image) {
    // Inodes count from 1, which leaves 0 free for a handle whose name the model does not know.
    disk.names[name] = disk.next_inode;
    disk.inodes[disk.next_inode++] = bytes;
  }
  return disk;
}

FileImage DiskModel::image() const {
  FileImage image;
  // Only named inodes appear, so bytes written to a file whose link was lost or whose name was
  // removed drop out here.
  for (const auto& [name, inode] : names) image[name] = inodes.at(inode);
  return image;
}

void DiskModel::apply(const FileOp& op, const OpKeep& keep) {
  auto kept = [&keep](size_t i) { return keep.empty() || keep[i]; };
  switch (op.kind) {
    case FileOpKind::WRITE: {
      // Creates the inode if the replay skipped its link, so a write can survive without the name
      // that led to it.
      std::vector<uint8_t>& bytes = inodes[op.inode];
      int64_t end = op.position + static_cast<int64_t>(op.bytes.size());
      int64_t first_sector = op.position / CRASH_SECTOR_SIZE;
      for (int s = 0; s < op_sector_count(op); ++s) {
        if (!kept(static_cast<size_t>(s))) continue;
        // Clips the sector to the write. For 100 bytes at 500, the first sector copies 500 to 512
        // and the second 512 to 600; keeping only the second in an empty file leaves 600 bytes,
        // the first 512 of them zero.
        int64_t from = std::max(op.position, (first_sector + s) * CRASH_SECTOR_SIZE);
        int64_t upto = std::min(end, (first_sector + s + 1) * CRASH_SECTOR_SIZE);
        // What lies between the old end and a sector kept reads as zeros.
        if (static_cast<int64_t>(bytes.size()) < upto) bytes.resize(static_cast<size_t>(upto), 0);
        std::memcpy(bytes.data() + from, op.bytes.data() + (from - op.position),
                    static_cast<size_t>(upto - from));
      }
      break;
    }
    case FileOpKind::TRUNCATE:
      if (kept(0)) inodes[op.inode].clear();
      break;
    case FileOpKind::LINK:
      // The inode is made even when the name is lost, and bytes it already has are left alone.
      // image() relies on each name having an inode, since at() throws otherwise.
      inodes.try_emplace(op.inode);
      if (kept(0)) names[op.name] = op.inode;
      break;
    case FileOpKind::UNLINK:
      // Only the name goes. The inode stays, so writes through a handle still open find it without
      // bringing the name back.
      if (kept(0)) names.erase(op.name);
      break;
    case FileOpKind::SYNC_FILE:
    case FileOpKind::SYNC_DIRECTORY:
      break;
  }
}

// ---- CallRecorder ------------------------------------------------------------

// The counter is handed on as the seam it is: it is a layer itself, and a
// layer is never copied.
CallRecorder::CallRecorder(FileIo& inner, const FileImage& start)
    : CallCounterBelow(inner),
      ForwardingFileIo(static_cast<FileIo&>(counter)),
      model_(DiskModel::from_image(start)),
      start_(model_) {}

// The open handles are kept, so a file opened before this call is still recorded under its inode.
void CallRecorder::begin() {
  start_ = model_;
  ops_.clear();
  counter.reset_counts();
}

void CallRecorder::log(FileOp op) {
  // Must come before the push, which moves the op away.
  model_.apply(op);
  ops_.push_back(std::move(op));
}

int CallRecorder::after_open(int handle, const char* name) {
  if (handle > 0) {
    auto it = model_.names.find(name);
    // The inode is fixed at open time, so later writes follow the file even if its name is removed
    // or made anew.
    handles_[handle] = {it == model_.names.end() ? 0 : it->second, name};
  }
  return handle;
}

int CallRecorder::open_file(const char* name) { return after_open(inner().open_file(name), name); }

int CallRecorder::open_read_only(const char* name) {
  return after_open(inner().open_read_only(name), name);
}

int CallRecorder::create_file(const char* name) {
  return after_create(inner().create_file(name), name);
}

int CallRecorder::create_own_file(const char* name) {
  return after_create(inner().create_own_file(name), name);
}

int CallRecorder::open_own_file(const char* name) {
  return after_open(inner().open_own_file(name), name);
}

int CallRecorder::after_create(int handle, const char* name) {
  if (handle <= 0) return handle;
  auto it = model_.names.find(name);
  if (it != model_.names.end()) {
    // An existing name keeps its inode, so this becomes a data change that a file sync makes
    // stable; the link below waits for a directory sync.
    log({FileOpKind::TRUNCATE, it->second, name, directory_of(name), 0, {}});
  } else {
    // The number is taken here because apply() does not advance next_inode.
    log({FileOpKind::LINK, model_.next_inode++, name, directory_of(name), 0, {}});
  }
  // Has to follow the log call, which puts a new name into the model where after_open looks it up.
  return after_open(handle, name);
}

int CallRecorder::create_new_file(const char* name) {
  int handle = inner().create_new_file(name);
  if (handle <= 0) return handle;
  // Success is taken to mean the name was free, so this is a link without a lookup.
  log({FileOpKind::LINK, model_.next_inode++, name, directory_of(name), 0, {}});
  return after_open(handle, name);
}

long CallRecorder::write_at(int handle, int64_t position, const void* buffer, size_t n) {
  long written = inner().write_at(handle, position, buffer, n);
  auto it = handles_.find(handle);
  if (written > 0 && it != handles_.end()) {
    const uint8_t* in = static_cast<const uint8_t*>(buffer);
    // Logs the bytes transferred, not those asked for: if 300 of 1000 were written, the op holds
    // 300.
    log({FileOpKind::WRITE, it->second.first, it->second.second, "", position,
         std::vector<uint8_t>(in, in + written)});
  }
  return written;
}

bool CallRecorder::sync_file(int handle) {
  bool synced = inner().sync_file(handle);
  auto it = handles_.find(handle);
  // A failed sync is not logged, so the changes before it stay pending.
  if (synced && it != handles_.end())
    log({FileOpKind::SYNC_FILE, it->second.first, it->second.second, "", 0, {}});
  return synced;
}

bool CallRecorder::close_file(int handle) {
  // Forgotten whatever the close returns, so a later file given the same number is not mistaken
  // for this one.
  handles_.erase(handle);
  return inner().close_file(handle);
}

bool CallRecorder::remove_file(const char* name) {
  bool removed = inner().remove_file(name);
  if (removed) log({FileOpKind::UNLINK, 0, name, directory_of(name), 0, {}});
  return removed;
}

bool CallRecorder::sync_directory_of(const char* name) {
  bool synced = inner().sync_directory_of(name);
  if (synced) log({FileOpKind::SYNC_DIRECTORY, 0, name, directory_of(name), 0, {}});
  return synced;
}

// ---- The states -----------------------------------------------------------------

FileImage kill_image(const DiskModel& start, const std::vector<FileOp>& ops, size_t prefix) {
  // With nothing marked pending, each op is applied whole, synced or not.
  return build_image(start, ops, prefix, std::vector<bool>(prefix, false), {});
}

FileImage power_cut_image(const DiskModel& start, const std::vector<FileOp>& ops, size_t prefix,
                          const std::map<size_t, OpKeep>& kept) {
  // Keys of `kept` are indexes into `ops`; an entry for an op already stable has no effect.
  return build_image(start, ops, prefix, pending_at(ops, prefix), kept);
}

ExploreCounts explore_crash_states(const DiskModel& start, const std::vector<FileOp>& ops,
                                   const ExploreLimits& limits,
                                   const std::function<int(size_t prefix)>& stage_of,
                                   const std::function<void(const CrashState&)>& visit) {
  ExploreCounts counts;
  counts.changing_calls = static_cast<long>(ops.size());
  std::set<std::pair<uint64_t, int>> seen;
  // Each distinct file system once per stage: a 64-bit hash stands for the
  // whole image (two images sharing one would hide the second, at odds of
  // about one in 2^64 per pair).
  auto offer = [&](const FileImage& image, size_t prefix,
                   const std::function<std::string()>& describe) {
    if (!seen.insert({image_hash(image), stage_of(prefix)}).second) return;
    ++counts.distinct_states;
    // The state refers to the image without owning it, so a visitor that needs the files later
    // must copy them.
    visit({image, prefix, describe});
  };

  // Includes prefix 0, the untouched start, so n ops give n + 1 kill states.
  for (size_t prefix = 0; prefix <= ops.size(); ++prefix) {
    ++counts.kill_states;
    offer(kill_image(start, ops, prefix), prefix, [&ops, prefix] {
      return "killed after " + std::to_string(prefix) + " of " + std::to_string(ops.size()) +
             " changing calls" +
             (prefix > 0 ? " (last: " + describe_op(ops[prefix - 1]) + ")" : "");
    });
  }

  // A power cut at any moment leaves a state that one at the end of the
  // stretch between two syncs leaves too: a change made later in the
  // stretch may be lost, and a sync only takes choices away. So the cuts
  // are taken just before each sync and at the end of the log.
  for (size_t prefix = 1; prefix <= ops.size(); ++prefix) {
    // The op at `prefix` is the next one, not yet made. For write, write, sync, write the cuts
    // fall at 2 and 4.
    if (prefix < ops.size() && !is_sync(ops[prefix])) continue;
    std::vector<bool> pending = pending_at(ops, prefix);
    std::vector<size_t> open_changes;
    std::vector<std::vector<OpKeep>> versions;
    size_t product = 1;
    for (size_t i = 0; i < prefix; ++i) {
      if (!pending[i]) continue;
      open_changes.push_back(i);
      versions.push_back(versions_of(ops[i], limits));
      // Capping at one past the limit keeps the product from overflowing while still showing it is
      // too large. At a limit of 4096, thirteen changes of two versions stop at 4097 rather than
      // 8192.
      product = std::min(product * versions.back().size(), limits.all_combinations_up_to + 1);
    }
    if (open_changes.empty()) continue;

    // `choice` holds, for each open change, an index into its versions.
    auto build = [&](const std::vector<size_t>& choice) {
      std::map<size_t, OpKeep> kept;
      for (size_t c = 0; c < open_changes.size(); ++c)
        kept[open_changes[c]] = versions[c][choice[c]];
      ++counts.power_cut_states;
      offer(build_image(start, ops, prefix, pending, kept), prefix, [&, kept, prefix] {
        std::string text = "power cut after " + std::to_string(prefix) + " of " +
                           std::to_string(ops.size()) + " changing calls; not yet stable:";
        for (const auto& [i, keep] : kept)
          text += " [#" + std::to_string(i + 1) + " " + describe_op(ops[i]) + ": " +
                  describe_keep(ops[i], keep) + "]";
        return text;
      });
    };

    std::vector<size_t> choice(open_changes.size(), 0);
    if (product <= limits.all_combinations_up_to) {
      // Every combination, counted through like a number whose digits are
      // the changes' versions.
      for (;;) {
        // The first digit turns fastest: counts of 2 and 3 give 00, 10, 01, 11, 02, 12. Then each
        // digit wraps to 0, c reaches the end and the loop stops.
        build(choice);
        size_t c = 0;
        while (c < choice.size() && ++choice[c] == versions[c].size()) choice[c++] = 0;
        if (c == choice.size()) break;
      }
      continue;
    }
    ++counts.sampled_stretches;
    std::vector<size_t> all_lost(open_changes.size(), 0), all_whole(open_changes.size());
    // Relies on versions_of putting the whole version last, as all_lost relies on lost being
    // first.
    for (size_t c = 0; c < versions.size(); ++c) all_whole[c] = versions[c].size() - 1;
    build(all_lost);
    build(all_whole);
    for (size_t c = 0; c < versions.size(); ++c) {
      for (size_t v = 0; v < versions[c].size(); ++v) {
        // Some of these repeat all_lost or all_whole; they add to power_cut_states, but offer()
        // drops the repeats.
        std::vector<size_t> alone = all_lost;
        alone[c] = v;
        build(alone);
        std::vector<size_t> with_rest = all_whole;
        with_rest[c] = v;
        build(with_rest);
      }
    }
    // Adding the prefix gives each stretch its own draws, and the same log and limits repeat them.
    // The plain remainder avoids the standard distributions, whose results differ between
    // libraries.
    std::mt19937 rng(limits.seed + static_cast<uint32_t>(prefix));
    for (int n = 0; n < limits.samples; ++n) {
      for (size_t c = 0; c < versions.size(); ++c) choice[c] = rng() % versions[c].size();
      build(choice);
    }
  }
  return counts;
}
