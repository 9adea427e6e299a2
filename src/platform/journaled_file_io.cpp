// The journaled layer of the file seam: changes held in memory per handle,
// the commit through a journal beside the file, and recovery at open. The
// journal's format and its judging are in journal_format.cpp.
//
// The design is redo, not undo: the file below is never written between
// commits, so a journal only ever holds the new bytes and a crash before the
// journal is whole leaves the file exactly as it was. A commit runs
//
//   1. write the journal, sync it, sync its directory   (the commit point)
//   2. write the changes into the file, sync it
//   3. remove the journal, sync its directory
//
// A crash before the end of 1 leaves a torn journal, which the next open
// discards; a crash in 2 or 3 leaves a whole one, which the next open
// replays (or, when the file already holds it, only removes). Replaying
// writes the same bytes again, so a crash during recovery is recovered from
// in turn. Every removal of a journal that the layer relies on (3, and at
// recovery) is synced, so that a save the user was told of leaves no journal
// a power cut could bring back; the one removal that is not is the clean-up
// after a commit that failed before its commit point, below.
#include "platform/journaled_file_io.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

#include "platform/journal_format.h"

namespace {

constexpr int64_t BLOCK_SIZE = JOURNAL_BLOCK_SIZE;

// A short write is a failure: the journal's order of steps is what makes a
// crash harmless, and it cannot be kept across a partial transfer.
bool write_exact(FileIo& io, int handle, int64_t position, const uint8_t* buffer, size_t n) {
  return n == 0 || io.write_at(handle, position, buffer, n) == static_cast<long>(n);
}

// Removes a journal and syncs its directory, so that the removal is stable
// once this returns true: at the end of a commit, at recovery, and before a
// create.
bool journal_remove(FileIo& io, const std::string& journal) {
  return io.remove_file(journal.c_str()) && io.sync_directory_of(journal.c_str());
}

}  // namespace

std::string journal_name_of(const std::string& name) { return name + "-journal"; }

JournalState journal_state(FileIo& io, const char* name) {
  std::string journal = journal_name_of(name);
  if (!io.file_exists(journal.c_str())) return JournalState::NONE;
  // Looking must not need write permission, nor open anything for writing.
  int handle = io.open_read_only(journal.c_str());
  if (handle <= 0) return JournalState::UNREADABLE;
  int file = io.open_read_only(name);
  JournalState state = journal_scan(io, handle, file).state;
  if (file > 0) io.close_file(file);
  io.close_file(handle);
  return state;
}

bool journal_covers_name(const std::vector<std::string>& names, const char* name) {
  std::string_view whole(name);
  for (const std::string& listed : names) {
    if (whole == listed) return true;
    if (whole.size() > listed.size() && whole.ends_with(listed) &&
        whole[whole.size() - listed.size() - 1] == '/')
      return true;
  }
  return false;
}

JournaledFileIo::JournaledFileIo(FileIo& base, std::vector<std::string> journaled_names)
    : ForwardingFileIo(base), names_(std::move(journaled_names)) {}

bool JournaledFileIo::journaled(const char* name) const {
  return journal_covers_name(names_, name);
}

JournaledFileIo::Overlay* JournaledFileIo::overlay_of(int handle) {
  auto it = overlays_.find(handle);
  return it == overlays_.end() ? nullptr : &it->second;
}

int JournaledFileIo::open_file(const char* name) {
  FileIo& io = inner();
  if (!journaled(name)) return io.open_file(name);

  std::string journal = journal_name_of(name);
  int handle = -1;
  if (io.file_exists(journal.c_str())) {
    int journal_handle = io.open_file(journal.c_str());
    if (journal_handle <= 0) return -1;
    // The file as it stands is part of the judgement; a whole journal with
    // no file to replay it onto is kept for when the file is back.
    handle = io.open_file(name);
    JournalScan scan = journal_scan(io, journal_handle, handle);
    bool recovered = false;
    if (scan.state == JournalState::COMPLETE) {
      recovered = handle > 0 && journal_replay(io, journal_handle, scan, handle);
    } else if (scan.state == JournalState::APPLIED) {
      recovered = handle > 0;
    } else {
      // A torn journal was never committed: the file is as the last commit
      // left it. One that cannot be read may be whole, and a foreign one is
      // not ours to drop, so both stay and the open fails.
      recovered = scan.state == JournalState::TORN;
    }
    io.close_file(journal_handle);
    if (recovered) recovered = journal_remove(io, journal);
    if (!recovered) {
      if (handle > 0) io.close_file(handle);
      return -1;
    }
  }
  if (handle <= 0) handle = io.open_file(name);
  if (handle <= 0) return handle;
  int64_t length = io.file_length(handle);
  if (length < 0) {
    io.close_file(handle);
    return -1;
  }
  overlays_[handle] = Overlay{name, length, length, {}, false};
  return handle;
}

int JournaledFileIo::open_read_only(const char* name) {
  FileIo& io = inner();
  // Through this layer a journaled file is only ever seen as a commit left
  // it; beside a leftover journal it is not yet, and finishing the journal
  // is a writer's business.
  if (journaled(name) && io.file_exists(journal_name_of(name).c_str())) return -1;
  return io.open_read_only(name);
}

int JournaledFileIo::create_file(const char* name) {
  FileIo& io = inner();
  if (!journaled(name)) return io.create_file(name);
  // A journal left from before would otherwise be replayed over the new file.
  std::string journal = journal_name_of(name);
  if (io.file_exists(journal.c_str()) && !journal_remove(io, journal)) return -1;
  int handle = io.create_file(name);
  if (handle <= 0) return handle;
  overlays_[handle] = Overlay{name, 0, 0, {}, false};
  return handle;
}

bool JournaledFileIo::hold_block(int handle, Overlay& overlay, int64_t block) {
  if (overlay.blocks.count(block)) return true;
  std::vector<uint8_t> bytes(BLOCK_SIZE, 0);
  int64_t start = block * BLOCK_SIZE;
  if (start < overlay.base_length) {
    size_t wanted = static_cast<size_t>(std::min(BLOCK_SIZE, overlay.base_length - start));
    if (!read_exact(inner(), handle, start, bytes.data(), wanted)) return false;
  }
  overlay.blocks.emplace(block, std::move(bytes));
  return true;
}

long JournaledFileIo::read_at(int handle, int64_t position, void* buffer, size_t n) {
  Overlay* overlay = overlay_of(handle);
  if (overlay == nullptr) return inner().read_at(handle, position, buffer, n);
  if (position < 0) return -1;
  if (position >= overlay->length || n == 0) return 0;
  int64_t end = position + static_cast<int64_t>(std::min<uint64_t>(n, overlay->length - position));
  uint8_t* out = static_cast<uint8_t*>(buffer);

  int64_t at = position;
  while (at < end) {
    int64_t block = at / BLOCK_SIZE;
    auto held = overlay->blocks.lower_bound(block);
    if (held != overlay->blocks.end() && held->first == block) {
      int64_t upto = std::min(end, (block + 1) * BLOCK_SIZE);
      memcpy(out + (at - position), held->second.data() + (at - block * BLOCK_SIZE),
             static_cast<size_t>(upto - at));
      at = upto;
      continue;
    }
    // A run of blocks not held: the file's own bytes, and zeros where the
    // changes held have made it longer.
    int64_t run_end = held == overlay->blocks.end() ? end : std::min(end, held->first * BLOCK_SIZE);
    int64_t from_base = std::min(run_end, overlay->base_length) - at;
    if (from_base > 0) {
      long got = inner().read_at(handle, at, out + (at - position), static_cast<size_t>(from_base));
      if (got < 0) return at == position ? -1 : static_cast<long>(at - position);
      if (got < from_base) return static_cast<long>(at - position + got);
      at += from_base;
    }
    if (at < run_end) {
      memset(out + (at - position), 0, static_cast<size_t>(run_end - at));
      at = run_end;
    }
  }
  return static_cast<long>(end - position);
}

long JournaledFileIo::write_at(int handle, int64_t position, const void* buffer, size_t n) {
  Overlay* overlay = overlay_of(handle);
  if (overlay == nullptr) return inner().write_at(handle, position, buffer, n);
  if (overlay->broken || position < 0 || position > MAX_JOURNALED_LENGTH ||
      n > static_cast<uint64_t>(MAX_JOURNALED_LENGTH - position))
    return -1;
  // As a positioned write of nothing does, this leaves the length alone.
  if (n == 0) return 0;
  int64_t end = position + static_cast<int64_t>(n);
  int64_t first = position / BLOCK_SIZE;
  int64_t last = (end - 1) / BLOCK_SIZE;
  // Only the two end blocks can be partly covered and need the file's bytes;
  // they are held before anything changes, so a failed read changes nothing.
  if (position % BLOCK_SIZE != 0 && !hold_block(handle, *overlay, first)) return -1;
  if (end % BLOCK_SIZE != 0 && !hold_block(handle, *overlay, last)) return -1;

  const uint8_t* in = static_cast<const uint8_t*>(buffer);
  for (int64_t block = first; block <= last; ++block) {
    std::vector<uint8_t>& bytes = overlay->blocks[block];
    if (bytes.empty()) bytes.assign(BLOCK_SIZE, 0);  // wholly overwritten below
    int64_t start = block * BLOCK_SIZE;
    int64_t from = std::max(position, start);
    int64_t upto = std::min(end, start + BLOCK_SIZE);
    memcpy(bytes.data() + (from - start), in + (from - position), static_cast<size_t>(upto - from));
  }
  overlay->length = std::max(overlay->length, end);
  return static_cast<long>(n);
}

const void* JournaledFileIo::view_at(int handle, int64_t position, size_t n) {
  Overlay* overlay = overlay_of(handle);
  if (overlay == nullptr) return inner().view_at(handle, position, n);
  if (position < 0 || n == 0 || overlay->broken) return nullptr;
  int64_t end = position + static_cast<int64_t>(n);
  if (end > overlay->base_length) return nullptr;
  auto held = overlay->blocks.lower_bound(position / BLOCK_SIZE);
  if (held != overlay->blocks.end() && held->first <= (end - 1) / BLOCK_SIZE) return nullptr;
  return inner().view_at(handle, position, n);
}

int64_t JournaledFileIo::file_length(int handle) {
  Overlay* overlay = overlay_of(handle);
  return overlay == nullptr ? inner().file_length(handle) : overlay->length;
}

bool JournaledFileIo::sync_file(int handle) {
  Overlay* overlay = overlay_of(handle);
  if (overlay == nullptr) return inner().sync_file(handle);
  return commit(handle, *overlay);
}

bool JournaledFileIo::close_file(int handle) {
  overlays_.erase(handle);
  return inner().close_file(handle);
}

bool JournaledFileIo::hold_growth(int handle, Overlay& overlay) {
  if (overlay.length <= overlay.base_length) return true;
  int64_t last = (overlay.length - 1) / BLOCK_SIZE;
  for (int64_t block = overlay.base_length / BLOCK_SIZE; block <= last; ++block)
    if (!hold_block(handle, overlay, block)) return false;
  return true;
}

bool JournaledFileIo::write_blocks(int handle, const Overlay& overlay,
                                   const std::vector<JournalRegion>& regions) {
  // Each region in pieces of neighbouring blocks, as few calls as its size
  // allows without gathering a large region whole.
  constexpr int64_t PIECE_BLOCKS = 128;
  std::vector<uint8_t> piece;
  for (const JournalRegion& region : regions) {
    int64_t end = region.position + region.length;
    for (int64_t from = region.position; from < end;) {
      int64_t upto = std::min(end, from + PIECE_BLOCKS * BLOCK_SIZE);
      piece.clear();
      for (int64_t at = from; at < upto; at += BLOCK_SIZE) {
        const std::vector<uint8_t>& bytes = overlay.blocks.at(at / BLOCK_SIZE);
        piece.insert(piece.end(), bytes.begin(), bytes.begin() + std::min(BLOCK_SIZE, upto - at));
      }
      if (!write_exact(inner(), handle, from, piece.data(), piece.size())) return false;
      from = upto;
    }
  }
  return true;
}

bool JournaledFileIo::commit(int handle, Overlay& overlay) {
  if (overlay.broken) return false;
  // The length only grows by writes, and every write holds a block.
  if (overlay.blocks.empty()) return true;

  FileIo& io = inner();
  if (!hold_growth(handle, overlay)) return false;
  std::vector<JournalRegion> regions = journal_regions_of(overlay.blocks, overlay.length);

  std::string journal_name = journal_name_of(overlay.name);
  int journal_handle = io.create_own_file(journal_name.c_str());
  if (journal_handle <= 0) return false;
  bool durable = journal_write(io, handle, journal_handle, overlay.base_length, overlay.length,
                               overlay.blocks, regions) &&
                 io.sync_file(journal_handle);
  durable = io.close_file(journal_handle) && durable;
  durable = durable && io.sync_directory_of(journal_name.c_str());
  if (!durable) {
    // The file is untouched; a journal that did get through would commit
    // what the caller is told failed, so it goes if it can. The removal is
    // not synced: the commit has failed already, and whatever of the journal
    // a power cut brings back is judged at the next open like any leftover.
    io.remove_file(journal_name.c_str());
    return false;
  }

  overlay.broken = true;
  if (!write_blocks(handle, overlay, regions) || !io.sync_file(handle) ||
      !journal_remove(io, journal_name))
    return false;

  overlay.broken = false;
  overlay.blocks.clear();
  overlay.base_length = overlay.length;
  return true;
}
