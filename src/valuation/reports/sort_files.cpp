// Building the two sort files. The copy is written through the file seam
// and read back from the start; at most one handle on nsort.dat is open at
// any time. A copy that cannot be completed (the file cannot be created,
// written or reopened) is dropped as a whole, so the report never lists a
// register with notes silently missing. Both files are the program's own:
// they are made and reopened as such, so a link in the place of either is
// never written through.
#include "valuation/reports/sort_files.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <vector>

#include "console/console.h"
#include "notes/register/note_order.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"

namespace {

SortFiles the_sort_files;

void close_sort_file() {
  SortFiles& s = the_sort_files;
  if (s.sort_file > 0) file_io().close_file(s.sort_file);
  s.sort_file = 0;
}

}  // namespace

SortFiles& sort_files() { return the_sort_files; }

void sort_files_reset() {
  std::destroy_at(&the_sort_files);
  std::construct_at(&the_sort_files);
}

namespace {

// Records go to nsort.dat in pieces of this many.
constexpr size_t RECORDS_PER_WRITE = 4096;

// An entry of the sort index before it goes in, as one number that sorts
// in the order the entries go in: the complement of the record's SortKey
// in the high half, so that greater keys come first, and the record's
// position in nsort.dat in the low half, so that equal keys keep file
// order. The SortKey is held as a number whose order is the keys' byte
// order: its bytes, first byte highest, NULs after its end (a SortKey is
// at most four characters).
using SortEntry = uint64_t;
static_assert(SORT_KEY_CAPACITY - 1 <= 4);

SortEntry sort_entry(const char* key, int32_t rec_pos) {
  uint32_t number = 0;
  for (int i = 0; i < 4; ++i) {
    number = number << 8 | static_cast<unsigned char>(*key);
    if (*key != '\0') ++key;
  }
  return uint64_t{~number} << 32 | static_cast<uint32_t>(rec_pos);
}

void load_sort_entry(SortEntry sorted, IndexEntry& entry) {
  uint32_t number = ~static_cast<uint32_t>(sorted >> 32);
  for (int i = 0; i < 4; ++i) entry.key[i] = static_cast<char>(number >> (24 - 8 * i));
  entry.key[4] = '\0';
  entry.rec_pos = static_cast<int32_t>(sorted & UINT32_MAX);
}

}  // namespace

void build_sort_data_file() {
  SortFiles& s = the_sort_files;
  close_sort_file();
  int handle = file_io().create_own_file(SORT_DATA_FILE);
  if (handle <= 0) return;
  s.sort_file = handle;

  // Gathered and written in pieces, each a run of records in the order the
  // note index gives them.
  NoteRegister& reg = note_register();
  std::vector<NoteRecord> piece;
  piece.reserve(RECORDS_PER_WRITE);
  int64_t position = 0;
  auto write_piece = [&] {
    size_t bytes = piece.size() * NOTE_RECORD_SIZE;
    if (position > INT32_MAX - static_cast<int64_t>(bytes) ||
        file_io().write_at(s.sort_file, position, piece.data(), bytes) != static_cast<long>(bytes))
      return false;
    position += static_cast<int64_t>(bytes);
    piece.clear();
    return true;
  };
  index_go_first(reg.note_index);
  IndexEntry entry;
  while (index_next(entry, reg.note_index) == 1) {
    end_if_signalled();
    if (!load_note(entry.rec_pos)) continue;  // no record there: left out, as a failed seek
    piece.push_back(reg.note_buffer);
    if (piece.size() == RECORDS_PER_WRITE && !write_piece()) {
      close_sort_file();
      return;
    }
  }
  if (!piece.empty() && !write_piece()) close_sort_file();
}

// The index gets one entry per record of nsort.dat, as if the records went
// in one by one in file order: among equal keys the later one goes first,
// so each month's notes come out newest serial first. Here the entries go
// in from the report's last line to its first: by descending key, and
// among equal keys in file order. Each is then no greater than any entry
// already in, and goes in front of all of them, so every insertion follows
// the tree's left edge, stops at the first entry of each node and keeps the
// pool on one path. The walk gives the same entries in the same order.
void build_sort_index() {
  SortFiles& s = the_sort_files;
  if (s.sort_file <= 0) return;  // no complete copy to reopen
  close_sort_file();
  int handle = file_io().open_own_file(SORT_DATA_FILE);
  if (handle <= 0) return;
  s.sort_file = handle;

  std::vector<SortEntry> entries;
  int64_t length = file_io().file_length(s.sort_file);
  if (length > 0) entries.reserve(static_cast<size_t>(length / NOTE_RECORD_SIZE));
  char key[SORT_KEY_CAPACITY];
  int32_t position = 0;
  while (position <= INT32_MAX - NOTE_RECORD_SIZE &&
         read_note_record(s.sort_file, position, s.record_buffer)) {
    end_if_signalled();
    make_sort_key(s.record_buffer, key);
    entries.push_back(sort_entry(key, position));
    position += NOTE_RECORD_SIZE;
  }
  // Every number differs (the positions do), so a plain sort in place gives
  // the one order.
  std::sort(entries.begin(), entries.end());

  index_create_work_file(SORT_INDEX_FILE, s.sort_index, 1);
  s.sort_index_open = true;
  IndexEntry entry;
  for (SortEntry sorted : entries) {
    end_if_signalled();
    load_sort_entry(sorted, entry);
    if (index_insert(entry, s.sort_index) != 1) {
      standard_output("Error while adding key to index file");
    }
  }
}

void close_sort_index() {
  SortFiles& s = the_sort_files;
  if (!s.sort_index_open) return;
  index_close(s.sort_index);
  s.sort_index_open = false;
}

void close_sort_files() {
  close_sort_index();
  close_sort_file();
}
