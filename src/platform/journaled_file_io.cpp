// The journaled layer of the file seam: changes held in memory per handle,
// the commit through a journal beside the file, and recovery at open.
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
// replays. Replaying writes the same bytes again, so a crash during recovery
// is recovered from in turn.
#include "platform/journaled_file_io.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <utility>

namespace {

// Changes are held in blocks of this size; a node of the index above spans
// parts of three, so little more than the changed bytes is held and logged.
constexpr int64_t BLOCK_SIZE = 512;
// Journals are read and replayed in pieces of this size.
constexpr size_t COPY_CHUNK = 64 * 1024;

// The journal, all integers little-endian:
//
//   offset      size  meaning
//   0           8     magic "SVNJRNL1"
//   8           8     the file's length after the commit
//   16          4     number of regions that follow, R, above 0
//   20          ...   R regions, in ascending position:
//     +0        8       position in the file
//     +8        4       length L, above 0
//     +12       L       the bytes to put there
//   B           8     FNV-1a 64 of bytes 0 to B (everything above)
//   B+8         8     commit mark "COMMITOK"
//
// The rule the writer keeps and the reader checks: the regions are the
// blocks the commit changed, each run of neighbouring blocks one region, so
// every region starts on a block boundary, ends on one or at the new length,
// and is apart from the next by at least one block. The new length is at
// most MAX_JOURNALED_LENGTH, and it is either the end of the last region
// (the commit wrote up to the file's end) or the file's length as it stood
// (no change reached the last block; a commit never shortens a file, and its
// writes into the file stay inside it, so that length is still there when
// the journal is replayed).
//
// A journal is whole when its size is exactly B + 16, its checksum matches
// and the mark is there; since the mark is written last, no cut of a whole
// journal passes, and what fails is torn (never committed, dropped). A whole
// journal that breaks the rule above, or one longer than any a commit can
// write, was not written by a commit of this file: it is foreign, and is left
// where it is with the file untouched.
constexpr char JOURNAL_MAGIC[8] = {'S', 'V', 'N', 'J', 'R', 'N', 'L', '1'};
constexpr char COMMIT_MARK[8] = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr int64_t JOURNAL_HEAD_SIZE = 20;
constexpr int64_t REGION_HEAD_SIZE = 12;
constexpr int64_t JOURNAL_TAIL_SIZE = 16;

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

void put_le(std::vector<uint8_t>& out, uint64_t value, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
}

uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

// Reads exactly n bytes, going on after short counts; false on a failure or
// an end of file before n.
bool read_exact(FileIo& io, int handle, int64_t position, uint8_t* buffer, size_t n) {
  while (n > 0) {
    long got = io.read_at(handle, position, buffer, n);
    if (got <= 0) return false;
    position += got;
    buffer += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

// A short write is a failure: the journal's order of steps is what makes a
// crash harmless, and it cannot be kept across a partial transfer.
bool write_exact(FileIo& io, int handle, int64_t position, const uint8_t* buffer, size_t n) {
  return n == 0 || io.write_at(handle, position, buffer, n) == static_cast<long>(n);
}

struct JournalRegion {
  int64_t position;
  int64_t length;
  int64_t offset;  // of its bytes in the journal
};

struct JournalScan {
  JournalState state = JournalState::TORN;
  int64_t new_length = 0;
  std::vector<JournalRegion> regions;
};

// The largest journal a commit can write: every other block of the longest
// file as a region of its own, since neighbouring blocks share one.
constexpr int64_t MAX_BLOCKS = (MAX_JOURNALED_LENGTH + BLOCK_SIZE - 1) / BLOCK_SIZE;
constexpr int64_t MAX_JOURNAL_SIZE = JOURNAL_HEAD_SIZE + JOURNAL_TAIL_SIZE + MAX_JOURNALED_LENGTH +
                                     REGION_HEAD_SIZE * ((MAX_BLOCKS + 1) / 2);

// Whether the journal's checksum and mark say it was written whole.
// Unreadable bytes make the scan's state UNREADABLE.
bool journal_sealed(FileIo& io, int handle, int64_t body_end, JournalScan& scan) {
  uint64_t hash = FNV_OFFSET;
  std::vector<uint8_t> chunk(COPY_CHUNK);
  for (int64_t from = 0; from < body_end;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, body_end - from));
    if (!read_exact(io, handle, from, chunk.data(), n)) {
      scan.state = JournalState::UNREADABLE;
      return false;
    }
    hash = fnv1a(hash, chunk.data(), n);
    from += static_cast<int64_t>(n);
  }
  uint8_t tail[JOURNAL_TAIL_SIZE];
  if (!read_exact(io, handle, body_end, tail, sizeof tail)) {
    scan.state = JournalState::UNREADABLE;
    return false;
  }
  return get_le(tail, 8) == hash && memcmp(tail + 8, COMMIT_MARK, sizeof COMMIT_MARK) == 0;
}

// Lists the regions of a sealed journal and tells whether they and the new
// length keep the rule above the format table, given the length the file
// has now (-1 when there is none).
bool journal_regions_as_written(FileIo& io, int handle, int64_t body_end, int64_t file_length,
                                JournalScan& scan) {
  uint8_t head[JOURNAL_HEAD_SIZE];
  if (!read_exact(io, handle, 0, head, sizeof head)) {
    scan.state = JournalState::UNREADABLE;
    return false;
  }
  if (memcmp(head, JOURNAL_MAGIC, sizeof JOURNAL_MAGIC) != 0) return false;
  uint64_t new_length = get_le(head + 8, 8);
  uint64_t count = get_le(head + 16, 4);
  if (new_length > static_cast<uint64_t>(MAX_JOURNALED_LENGTH) || count == 0) return false;
  scan.new_length = static_cast<int64_t>(new_length);

  // Every region is bounds-checked against the journal's own size before it
  // is trusted, so a damaged count or length cannot send the walk astray.
  int64_t at = JOURNAL_HEAD_SIZE;
  int64_t covered_to = -BLOCK_SIZE;
  for (uint64_t i = 0; i < count; ++i) {
    if (at > body_end - REGION_HEAD_SIZE) return false;
    uint8_t region_head[REGION_HEAD_SIZE];
    if (!read_exact(io, handle, at, region_head, sizeof region_head)) {
      scan.state = JournalState::UNREADABLE;
      return false;
    }
    uint64_t position = get_le(region_head, 8);
    int64_t length = static_cast<int64_t>(get_le(region_head + 8, 4));
    at += REGION_HEAD_SIZE;
    if (length == 0 || position > new_length ||
        length > scan.new_length - static_cast<int64_t>(position) || length > body_end - at)
      return false;
    int64_t start = static_cast<int64_t>(position);
    int64_t end = start + length;
    bool aligned = start % BLOCK_SIZE == 0 && (end % BLOCK_SIZE == 0 || end == scan.new_length);
    if (!aligned || start <= covered_to) return false;
    scan.regions.push_back({start, length, at});
    covered_to = end;
    at += length;
  }
  return at == body_end && (covered_to == scan.new_length || scan.new_length == file_length);
}

// Judges the open journal `handle` beside a file of `file_length` bytes (-1
// when there is no such file) and lists its regions when it is whole.
JournalScan journal_scan(FileIo& io, int handle, int64_t file_length) {
  JournalScan scan;
  int64_t size = io.file_length(handle);
  if (size < 0) {
    scan.state = JournalState::UNREADABLE;
    return scan;
  }
  // Judged by its size alone: a cut of a whole journal is shorter than it,
  // and nothing is hashed of one longer than any commit writes.
  if (size > MAX_JOURNAL_SIZE) {
    scan.state = JournalState::FOREIGN;
    return scan;
  }
  if (size < JOURNAL_HEAD_SIZE + JOURNAL_TAIL_SIZE) return scan;
  int64_t body_end = size - JOURNAL_TAIL_SIZE;
  if (!journal_sealed(io, handle, body_end, scan)) return scan;
  if (journal_regions_as_written(io, handle, body_end, file_length, scan)) {
    scan.state = JournalState::COMPLETE;
  } else {
    if (scan.state != JournalState::UNREADABLE) scan.state = JournalState::FOREIGN;
    scan.regions.clear();
  }
  return scan;
}

// Copies the regions of a whole journal into the file and syncs it.
bool journal_replay(FileIo& io, int journal, const JournalScan& scan, int file) {
  std::vector<uint8_t> chunk(COPY_CHUNK);
  for (const JournalRegion& region : scan.regions) {
    for (int64_t done = 0; done < region.length;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, region.length - done));
      if (!read_exact(io, journal, region.offset + done, chunk.data(), n) ||
          !write_exact(io, file, region.position + done, chunk.data(), n))
        return false;
      done += static_cast<int64_t>(n);
    }
  }
  return io.sync_file(file);
}

bool journal_remove(FileIo& io, const std::string& journal) {
  return io.remove_file(journal.c_str()) && io.sync_directory_of(journal.c_str());
}

}  // namespace

std::string journal_name_of(const std::string& name) { return name + "-journal"; }

namespace {

// The length of `name` as it stands, -1 when it cannot be opened.
int64_t present_length(FileIo& io, const char* name) {
  int handle = io.open_read_only(name);
  if (handle <= 0) return -1;
  int64_t length = io.file_length(handle);
  io.close_file(handle);
  return length;
}

}  // namespace

JournalState journal_state(FileIo& io, const char* name) {
  std::string journal = journal_name_of(name);
  if (!io.file_exists(journal.c_str())) return JournalState::NONE;
  // Looking must not need write permission, nor open anything for writing.
  int64_t file_length = present_length(io, name);
  int handle = io.open_read_only(journal.c_str());
  if (handle <= 0) return JournalState::UNREADABLE;
  JournalState state = journal_scan(io, handle, file_length).state;
  io.close_file(handle);
  return state;
}

JournaledFileIo::JournaledFileIo(FileIo& base, std::vector<std::string> journaled_names)
    : ForwardingFileIo(base), names_(std::move(journaled_names)) {}

bool JournaledFileIo::journaled(const char* name) const {
  std::string_view whole(name);
  for (const std::string& listed : names_) {
    if (whole == listed) return true;
    if (whole.size() > listed.size() && whole.ends_with(listed) &&
        whole[whole.size() - listed.size() - 1] == '/')
      return true;
  }
  return false;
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
    // The file's length as it stands is part of the judgement; a whole
    // journal with no file to replay it onto is kept for when the file is
    // back.
    handle = io.open_file(name);
    int64_t length = handle > 0 ? io.file_length(handle) : -1;
    JournalScan scan = journal_scan(io, journal_handle, length);
    bool recovered = false;
    if (scan.state == JournalState::COMPLETE) {
      recovered = handle > 0 && length >= 0 && journal_replay(io, journal_handle, scan, handle);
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

bool JournaledFileIo::recover_leftover_journal(const char* name) {
  if (!inner().file_exists(journal_name_of(name).c_str())) return true;
  int handle = open_file(name);
  if (handle <= 0) return false;
  close_file(handle);
  return true;
}

int JournaledFileIo::open_read_only(const char* name) {
  FileIo& io = inner();
  if (!journaled(name)) return io.open_read_only(name);
  // Through this layer a journaled file is only ever seen as a commit left
  // it, so a leftover journal is finished first, as at any open. A reader
  // that must change nothing (the register check) uses the seam below.
  if (!recover_leftover_journal(name)) return -1;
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

bool JournaledFileIo::commit(int handle, Overlay& overlay) {
  if (overlay.broken) return false;
  // The length only grows by writes, and every write holds a block.
  if (overlay.blocks.empty()) return true;

  // Neighbouring blocks become one region, cut off at the new length.
  std::vector<std::pair<int64_t, int64_t>> regions;  // start, end
  for (const auto& [block, bytes] : overlay.blocks) {
    int64_t start = block * BLOCK_SIZE;
    int64_t end = std::min(start + BLOCK_SIZE, overlay.length);
    if (!regions.empty() && regions.back().second == start)
      regions.back().second = end;
    else
      regions.emplace_back(start, end);
  }
  std::vector<uint8_t> journal(JOURNAL_MAGIC, JOURNAL_MAGIC + sizeof JOURNAL_MAGIC);
  put_le(journal, static_cast<uint64_t>(overlay.length), 8);
  put_le(journal, regions.size(), 4);
  for (const auto& [start, end] : regions) {
    put_le(journal, static_cast<uint64_t>(start), 8);
    put_le(journal, static_cast<uint64_t>(end - start), 4);
    for (int64_t at = start; at < end;) {
      const std::vector<uint8_t>& bytes = overlay.blocks.at(at / BLOCK_SIZE);
      int64_t upto = std::min(end, (at / BLOCK_SIZE + 1) * BLOCK_SIZE);
      auto from = bytes.begin() + (at % BLOCK_SIZE);
      journal.insert(journal.end(), from, from + (upto - at));
      at = upto;
    }
  }
  put_le(journal, fnv1a(FNV_OFFSET, journal.data(), journal.size()), 8);
  journal.insert(journal.end(), COMMIT_MARK, COMMIT_MARK + sizeof COMMIT_MARK);

  FileIo& io = inner();
  std::string journal_name = journal_name_of(overlay.name);
  int journal_handle = io.create_own_file(journal_name.c_str());
  if (journal_handle <= 0) return false;
  bool durable = write_exact(io, journal_handle, 0, journal.data(), journal.size()) &&
                 io.sync_file(journal_handle);
  durable = io.close_file(journal_handle) && durable;
  durable = durable && io.sync_directory_of(journal_name.c_str());
  if (!durable) {
    // The file is untouched; a journal that did get through would commit
    // what the caller is told failed, so it goes if it can.
    io.remove_file(journal_name.c_str());
    return false;
  }

  overlay.broken = true;
  size_t at = JOURNAL_HEAD_SIZE;
  for (const auto& [start, end] : regions) {
    at += REGION_HEAD_SIZE;
    size_t length = static_cast<size_t>(end - start);
    if (!write_exact(io, handle, start, journal.data() + at, length)) return false;
    at += length;
  }
  // The journal's removal is not synced: should a power cut bring it back,
  // the next open replays it, writing the bytes the file already holds, and
  // the next commit's own directory sync makes the removal stable before the
  // file is touched again.
  if (!io.sync_file(handle) || !io.remove_file(journal_name.c_str())) return false;

  overlay.broken = false;
  overlay.blocks.clear();
  overlay.base_length = overlay.length;
  return true;
}
