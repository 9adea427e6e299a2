// The journal's format, how a commit makes one, and how one found beside a
// file is judged and replayed.
//
// The journal, all integers little-endian:
//
//   offset      size  meaning
//   0           8     magic "SVNJRNL2"
//   8           8     the file's length before the commit (old length)
//   16          8     the file's length after the commit (new length)
//   24          8     FNV-1a 64 of the file's first block before the commit
//                     (its first min(512, old length) bytes)
//   32          4     number of regions that follow, R, above 0
//   36          ...   R regions, in ascending position:
//     +0        8       position in the file, P
//     +8        4       length L, above 0
//     +12       O       the bytes the region replaces: those of the file
//                       before the commit from P up to the old length, at
//                       most L (O = min(L, max(0, old length - P)))
//     +12+O     L       the bytes to put there
//   B           8     FNV-1a 64 of bytes 0 to B (everything above)
//   B+8         8     commit mark "COMMITOK"
//
// The rules the writer keeps and the reader checks: the regions are the
// blocks the commit changed, each run of neighbouring blocks one region, so
// every region starts on a block boundary, ends on one or at the new length,
// and is apart from the next by at least one block. A commit never shortens
// a file, and the new length is at most MAX_JOURNALED_LENGTH. When the file
// grows, the last region runs from the block that holds the old end to the
// new end, so that a replay leaves no hole.
//
// What ties a journal to its file: the file a replay starts from is the one
// the commit was made over, perhaps with some of its blocks already
// replayed (a crash during an earlier replay), so its length lies between
// the old and the new one, its first block is as it was unless the commit
// changes it, and each byte the journal replaces holds its old value or its
// new one. Bytes, not blocks, since a write cut short by the death of the
// process may end anywhere. A journal whose old bytes are not the file's
// was written for other bytes (another index, an older copy of this one):
// it is foreign. When every byte already holds its new value and the file
// its new length, the save is in the file and only the journal's removal is
// missing (a crash came before it, or a power cut before it was synced).
//
// The journal of earlier versions ("SVNJRNL1") had no old length and no
// old bytes: head of 20 bytes (magic, new length, R), regions of a position,
// a length and the new bytes.
// One left by a crash just before an upgrade is replayed where it keeps
// every rule that can be checked without them: the new length not below the
// file's length, the regions as the writer lays them and no hole between
// the file's end and the new one. What it cannot show is that it was
// written for this file's bytes.
//
// A journal is whole when its mark is there, its checksum matches and its
// regions fill it exactly; since the mark is written last, no cut of a
// whole journal passes, and what fails is torn (never committed, dropped).
// The cheap tests come first: a journal without the mark at its end or the
// magic at its start, or longer than its own head allows, is torn without
// being read through, so that a large file of no journal costs a few reads.
#include "platform/journal_format.h"

#include <algorithm>
#include <cstring>

namespace {

// Journals are read, checked and replayed in pieces of this size, a whole
// number of blocks.
constexpr size_t COPY_CHUNK = 64 * 1024;

constexpr char MAGIC_V1[8] = {'S', 'V', 'N', 'J', 'R', 'N', 'L', '1'};
constexpr char MAGIC_V2[8] = {'S', 'V', 'N', 'J', 'R', 'N', 'L', '2'};
constexpr char COMMIT_MARK[8] = {'C', 'O', 'M', 'M', 'I', 'T', 'O', 'K'};
constexpr int64_t HEAD_SIZE_V1 = 20;
constexpr int64_t HEAD_SIZE_V2 = 36;
constexpr int64_t REGION_HEAD_SIZE = 12;
constexpr int64_t TAIL_SIZE = 16;

constexpr uint64_t FNV_OFFSET = 14695981039346656037ull;
constexpr uint64_t FNV_PRIME = 1099511628211ull;

// The largest journal a commit can write: every other block of the longest
// file as a region of its own, since neighbouring blocks share one.
constexpr int64_t MAX_BLOCKS = (MAX_JOURNALED_LENGTH + JOURNAL_BLOCK_SIZE - 1) / JOURNAL_BLOCK_SIZE;
// Each byte of the file is in it at most twice, as it was and as it is to
// become.
constexpr int64_t MAX_JOURNAL_SIZE =
    HEAD_SIZE_V2 + TAIL_SIZE + 2 * MAX_JOURNALED_LENGTH + REGION_HEAD_SIZE * ((MAX_BLOCKS + 1) / 2);

uint64_t fnv1a(uint64_t hash, const uint8_t* bytes, size_t n) {
  for (size_t i = 0; i < n; ++i) hash = (hash ^ bytes[i]) * FNV_PRIME;
  return hash;
}

uint64_t get_le(const uint8_t* in, int bytes) {
  uint64_t value = 0;
  for (int i = 0; i < bytes; ++i) value |= static_cast<uint64_t>(in[i]) << (8 * i);
  return value;
}

int64_t blocks_in(int64_t length) { return (length + JOURNAL_BLOCK_SIZE - 1) / JOURNAL_BLOCK_SIZE; }

// How many of the region's bytes lay inside the file before the commit.
int64_t replaced_count(int64_t old_length, int64_t position, int64_t length) {
  return std::clamp<int64_t>(old_length - position, 0, length);
}

// Up to n bytes from `position`, as many as the file holds; -1 on failure.
long read_upto(FileIo& io, int handle, int64_t position, uint8_t* buffer, size_t n) {
  size_t done = 0;
  while (done < n) {
    long got = io.read_at(handle, position + static_cast<int64_t>(done), buffer + done, n - done);
    if (got < 0) return -1;
    if (got == 0) break;
    done += static_cast<size_t>(got);
  }
  return static_cast<long>(done);
}

// The digest of the file's bytes [start, end); false when they cannot all
// be read.
bool digest_of_file(FileIo& io, int file, int64_t start, int64_t end, uint64_t& digest) {
  uint8_t block[JOURNAL_BLOCK_SIZE];
  size_t n = static_cast<size_t>(end - start);
  if (n > 0 && !read_exact(io, file, start, block, n)) return false;
  digest = fnv1a(FNV_OFFSET, block, n);
  return true;
}

// ---- Judging -------------------------------------------------------------

struct JournalHead {
  int version = 0;
  int64_t head_size = 0;
  uint64_t old_length = 0;  // version 2 only
  uint64_t new_length = 0;
  uint64_t first_block_digest = 0;  // version 2 only
  uint64_t count = 0;
};

// The head, when the journal begins with a magic this program writes.
bool read_head(FileIo& io, int journal, JournalHead& head, JournalScan& scan) {
  uint8_t bytes[HEAD_SIZE_V2];
  long got = read_upto(io, journal, 0, bytes, sizeof bytes);
  if (got < 0) {
    scan.state = JournalState::UNREADABLE;
    return false;
  }
  if (got >= HEAD_SIZE_V1 && memcmp(bytes, MAGIC_V1, 8) == 0) {
    head.version = 1;
    head.head_size = HEAD_SIZE_V1;
    head.new_length = get_le(bytes + 8, 8);
    head.count = get_le(bytes + 16, 4);
    return true;
  }
  if (got >= HEAD_SIZE_V2 && memcmp(bytes, MAGIC_V2, 8) == 0) {
    head.version = 2;
    head.head_size = HEAD_SIZE_V2;
    head.old_length = get_le(bytes + 8, 8);
    head.new_length = get_le(bytes + 16, 8);
    head.first_block_digest = get_le(bytes + 24, 8);
    head.count = get_le(bytes + 32, 4);
    return true;
  }
  return false;
}

// Whether a journal of `size` bytes can be what its head says: its regions
// lie inside the new length without overlapping, and the bytes they
// replace inside the old one, so their sizes are bounded by those.
bool size_fits_head(const JournalHead& head, int64_t size) {
  constexpr uint64_t CAP = uint64_t{1} << 40;
  uint64_t new_length = std::min(head.new_length, CAP);
  uint64_t old_length = std::min(head.old_length, CAP);
  uint64_t count = std::min<uint64_t>(
      head.count, static_cast<uint64_t>(blocks_in(static_cast<int64_t>(new_length))) + 1);
  uint64_t bound = static_cast<uint64_t>(head.head_size + TAIL_SIZE) + count * REGION_HEAD_SIZE +
                   new_length + old_length;
  return static_cast<uint64_t>(size) <= bound;
}

// Whether the checksum and mark say the journal was written whole.
// Unreadable bytes make the scan's state UNREADABLE.
bool journal_sealed(FileIo& io, int journal, int64_t body_end, JournalScan& scan) {
  uint64_t hash = FNV_OFFSET;
  std::vector<uint8_t> chunk(COPY_CHUNK);
  for (int64_t from = 0; from < body_end;) {
    size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, body_end - from));
    if (!read_exact(io, journal, from, chunk.data(), n)) {
      scan.state = JournalState::UNREADABLE;
      return false;
    }
    hash = fnv1a(hash, chunk.data(), n);
    from += static_cast<int64_t>(n);
  }
  uint8_t tail[TAIL_SIZE];
  if (!read_exact(io, journal, body_end, tail, sizeof tail)) {
    scan.state = JournalState::UNREADABLE;
    return false;
  }
  return get_le(tail, 8) == hash;
}

// Lists the regions of a sealed journal and tells whether they keep the
// writer's layout; `replaced` gets where the bytes each region replaces
// lie in the journal.
bool regions_as_written(FileIo& io, int journal, const JournalHead& head, int64_t body_end,
                        JournalScan& scan, std::vector<int64_t>& replaced) {
  if (head.new_length > static_cast<uint64_t>(MAX_JOURNALED_LENGTH) || head.count == 0 ||
      (head.version == 2 && head.old_length > head.new_length))
    return false;
  scan.new_length = static_cast<int64_t>(head.new_length);

  // Every region is bounds-checked against the journal's own size before it
  // is trusted, so a damaged count or length cannot send the walk astray.
  int64_t at = head.head_size;
  int64_t covered_to = -JOURNAL_BLOCK_SIZE;
  for (uint64_t i = 0; i < head.count; ++i) {
    if (at > body_end - REGION_HEAD_SIZE) return false;
    uint8_t region_head[REGION_HEAD_SIZE];
    if (!read_exact(io, journal, at, region_head, sizeof region_head)) {
      scan.state = JournalState::UNREADABLE;
      return false;
    }
    uint64_t position = get_le(region_head, 8);
    int64_t length = static_cast<int64_t>(get_le(region_head + 8, 4));
    at += REGION_HEAD_SIZE;
    if (length == 0 || position > head.new_length ||
        length > scan.new_length - static_cast<int64_t>(position))
      return false;
    if (head.version == 2) {
      int64_t old_bytes = replaced_count(static_cast<int64_t>(head.old_length),
                                         static_cast<int64_t>(position), length);
      if (old_bytes > body_end - at) return false;
      replaced.push_back(at);
      at += old_bytes;
    }
    if (length > body_end - at) return false;
    int64_t start = static_cast<int64_t>(position);
    int64_t end = start + length;
    bool aligned = start % JOURNAL_BLOCK_SIZE == 0 &&
                   (end % JOURNAL_BLOCK_SIZE == 0 || end == scan.new_length);
    if (!aligned || start <= covered_to) return false;
    scan.regions.push_back({start, length, at});
    covered_to = end;
    at += length;
  }
  return at == body_end;
}

// The rules a journal keeps against the length of the file beside it: the
// file not longer than the new length, and, when the new length is above
// `base` (the old length, or for a journal without one the file's own), the
// last region running from the block that holds `base` to the new end.
bool fits_file_length(const JournalScan& scan, int64_t base, int64_t file_length) {
  if (file_length > scan.new_length || base > file_length) return false;
  if (scan.new_length == base) return true;
  const JournalRegion& last = scan.regions.back();
  return last.position + last.length == scan.new_length &&
         last.position <= base / JOURNAL_BLOCK_SIZE * JOURNAL_BLOCK_SIZE;
}

// What the file's bytes say of a version 2 journal: each byte it replaces
// holds its old value or its new one, and the first block of the file, when
// the journal does not change it, is as it was. Sets `applied` when every
// byte of the regions holds its new value.
bool fits_file_bytes(FileIo& io, int journal, int file, const JournalHead& head,
                     const std::vector<int64_t>& replaced, int64_t file_length, bool& applied,
                     JournalScan& scan) {
  const int64_t old_length = static_cast<int64_t>(head.old_length);
  auto unreadable = [&] {
    scan.state = JournalState::UNREADABLE;
    return false;
  };
  if (old_length > 0 && scan.regions.front().position != 0) {
    uint64_t digest;
    if (!digest_of_file(io, file, 0, std::min(JOURNAL_BLOCK_SIZE, old_length), digest))
      return unreadable();
    if (digest != head.first_block_digest) return false;
  }
  applied = file_length == scan.new_length;
  std::vector<uint8_t> in_file(COPY_CHUNK), new_bytes(COPY_CHUNK), old_bytes(COPY_CHUNK);
  for (size_t r = 0; r < scan.regions.size(); ++r) {
    const JournalRegion& region = scan.regions[r];
    int64_t old_count = replaced_count(old_length, region.position, region.length);
    for (int64_t done = 0; done < region.length;) {
      int64_t start = region.position + done;
      size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, region.length - done));
      size_t old_n =
          static_cast<size_t>(std::clamp<int64_t>(old_count - done, 0, static_cast<int64_t>(n)));
      if (!read_exact(io, journal, region.offset + done, new_bytes.data(), n) ||
          !read_exact(io, journal, replaced[r] + done, old_bytes.data(), old_n))
        return unreadable();
      size_t in_place = 0;
      if (start < file_length) {
        long got = read_upto(io, file, start, in_file.data(),
                             static_cast<size_t>(std::min<int64_t>(n, file_length - start)));
        if (got < 0) return unreadable();
        in_place = static_cast<size_t>(got);
      }
      // The file is at least the old length, so every replaced byte is in
      // place; past the old end a byte may hold anything a replay cut short
      // left there.
      if (in_place < old_n) return false;
      for (size_t i = 0; i < in_place; ++i) {
        bool is_new = in_file[i] == new_bytes[i];
        applied = applied && is_new;
        if (!is_new && i < old_n && in_file[i] != old_bytes[i]) return false;
      }
      applied = applied && in_place == n;
      done += static_cast<int64_t>(n);
    }
  }
  return true;
}

}  // namespace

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

JournalScan journal_scan(FileIo& io, int journal, int file) {
  JournalScan scan;
  int64_t size = io.file_length(journal);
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
  if (size < HEAD_SIZE_V1 + TAIL_SIZE) return scan;
  uint8_t mark[sizeof COMMIT_MARK];
  if (!read_exact(io, journal, size - static_cast<int64_t>(sizeof mark), mark, sizeof mark)) {
    scan.state = JournalState::UNREADABLE;
    return scan;
  }
  if (memcmp(mark, COMMIT_MARK, sizeof mark) != 0) return scan;
  JournalHead head;
  if (!read_head(io, journal, head, scan) || !size_fits_head(head, size)) return scan;
  int64_t body_end = size - TAIL_SIZE;
  if (!journal_sealed(io, journal, body_end, scan)) return scan;

  std::vector<int64_t> replaced;
  bool whole = regions_as_written(io, journal, head, body_end, scan, replaced);
  bool applied = false;
  if (whole && file > 0) {
    int64_t file_length = io.file_length(file);
    if (file_length < 0) {
      scan.state = JournalState::UNREADABLE;
      whole = false;
    } else {
      int64_t base = head.version == 2 ? static_cast<int64_t>(head.old_length) : file_length;
      whole = fits_file_length(scan, base, file_length) &&
              (head.version == 1 ||
               fits_file_bytes(io, journal, file, head, replaced, file_length, applied, scan));
    }
  }
  if (whole) {
    scan.state = applied ? JournalState::APPLIED : JournalState::COMPLETE;
  } else {
    if (scan.state != JournalState::UNREADABLE) scan.state = JournalState::FOREIGN;
    scan.regions.clear();
  }
  return scan;
}

bool journal_replay(FileIo& io, int journal, const JournalScan& scan, int file) {
  std::vector<uint8_t> chunk(COPY_CHUNK);
  for (const JournalRegion& region : scan.regions) {
    for (int64_t done = 0; done < region.length;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, region.length - done));
      if (!read_exact(io, journal, region.offset + done, chunk.data(), n) ||
          io.write_at(file, region.position + done, chunk.data(), n) != static_cast<long>(n))
        return false;
      done += static_cast<int64_t>(n);
    }
  }
  return io.sync_file(file);
}

// ---- Making ----------------------------------------------------------------

std::vector<JournalRegion> journal_regions_of(const std::map<int64_t, std::vector<uint8_t>>& blocks,
                                              int64_t new_length) {
  // Neighbouring blocks become one region, cut off at the new length.
  std::vector<JournalRegion> regions;
  for (const auto& [block, bytes] : blocks) {
    int64_t start = block * JOURNAL_BLOCK_SIZE;
    int64_t end = std::min(start + JOURNAL_BLOCK_SIZE, new_length);
    if (!regions.empty() && regions.back().position + regions.back().length == start)
      regions.back().length = end - regions.back().position;
    else
      regions.push_back({start, end - start, 0});
  }
  return regions;
}

namespace {

// The journal as it is written: gathered a piece at a time, each piece
// written as it fills, the checksum taken over every byte on the way, so
// that a commit of any size holds one piece of its journal in memory.
class JournalWriter {
 public:
  JournalWriter(FileIo& io, int journal) : io_(io), journal_(journal) {
    piece_.reserve(COPY_CHUNK);
  }

  bool add(const uint8_t* bytes, size_t n) {
    hash_ = fnv1a(hash_, bytes, n);
    while (n > 0) {
      size_t room = COPY_CHUNK - piece_.size();
      size_t taken = std::min(room, n);
      piece_.insert(piece_.end(), bytes, bytes + taken);
      bytes += taken;
      n -= taken;
      if (piece_.size() == COPY_CHUNK && !flush()) return false;
    }
    return true;
  }
  bool add_le(uint64_t value, int bytes) {
    uint8_t le[8];
    for (int i = 0; i < bytes; ++i) le[i] = static_cast<uint8_t>(value >> (8 * i));
    return add(le, static_cast<size_t>(bytes));
  }
  // The checksum and the mark, then what is left of the last piece.
  bool finish() {
    uint64_t hash = hash_;
    return add_le(hash, 8) && add(reinterpret_cast<const uint8_t*>(COMMIT_MARK), 8) && flush();
  }

 private:
  bool flush() {
    if (piece_.empty()) return true;
    if (io_.write_at(journal_, written_, piece_.data(), piece_.size()) !=
        static_cast<long>(piece_.size()))
      return false;
    written_ += static_cast<int64_t>(piece_.size());
    piece_.clear();
    return true;
  }

  FileIo& io_;
  int journal_;
  std::vector<uint8_t> piece_;
  int64_t written_ = 0;
  uint64_t hash_ = FNV_OFFSET;
};

}  // namespace

bool journal_write(FileIo& io, int file, int journal, int64_t old_length, int64_t new_length,
                   const std::map<int64_t, std::vector<uint8_t>>& blocks,
                   const std::vector<JournalRegion>& regions) {
  uint64_t first_block_digest;
  if (!digest_of_file(io, file, 0, std::min(JOURNAL_BLOCK_SIZE, old_length), first_block_digest))
    return false;
  JournalWriter out(io, journal);
  if (!out.add(reinterpret_cast<const uint8_t*>(MAGIC_V2), sizeof MAGIC_V2) ||
      !out.add_le(static_cast<uint64_t>(old_length), 8) ||
      !out.add_le(static_cast<uint64_t>(new_length), 8) || !out.add_le(first_block_digest, 8) ||
      !out.add_le(regions.size(), 4))
    return false;
  std::vector<uint8_t> old_bytes(COPY_CHUNK);
  for (const JournalRegion& region : regions) {
    if (!out.add_le(static_cast<uint64_t>(region.position), 8) ||
        !out.add_le(static_cast<uint64_t>(region.length), 4))
      return false;
    int64_t old_count = replaced_count(old_length, region.position, region.length);
    for (int64_t done = 0; done < old_count;) {
      size_t n = static_cast<size_t>(std::min<int64_t>(COPY_CHUNK, old_count - done));
      if (!read_exact(io, file, region.position + done, old_bytes.data(), n) ||
          !out.add(old_bytes.data(), n))
        return false;
      done += static_cast<int64_t>(n);
    }
    int64_t end = region.position + region.length;
    for (int64_t at = region.position; at < end; at += JOURNAL_BLOCK_SIZE) {
      const std::vector<uint8_t>& bytes = blocks.at(at / JOURNAL_BLOCK_SIZE);
      if (!out.add(bytes.data(), static_cast<size_t>(std::min(JOURNAL_BLOCK_SIZE, end - at))))
        return false;
    }
  }
  return out.finish();
}
