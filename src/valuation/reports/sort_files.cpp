// Building the two sort files. The copy is written through the file seam
// and read back from the start; at most one handle on nsort.dat is open at
// any time. A copy that cannot be completed (the file cannot be created,
// written or reopened) is dropped as a whole, so the report never lists a
// register with notes silently missing. Both files are the program's own:
// they are made and reopened as such, so a link in the place of either is
// never written through.
#include "valuation/reports/sort_files.h"

#include <memory>

#include "console/console.h"
#include "notes/note_order.h"
#include "notes/note_register.h"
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

void build_sort_data_file() {
  SortFiles& s = the_sort_files;
  close_sort_file();
  int handle = file_io().create_own_file(SORT_DATA_FILE);
  if (handle <= 0) return;
  s.sort_file = handle;

  NoteRegister& reg = note_register();
  index_go_first(reg.note_index);
  IndexEntry entry;
  int64_t position = 0;
  while (index_next(entry, reg.note_index) == 1) {
    end_if_signalled();
    if (!load_note(entry.rec_pos)) continue;  // no record there: left out, as a failed seek
    if (position > INT32_MAX - NOTE_RECORD_SIZE ||
        file_io().write_at(s.sort_file, position, &reg.note_buffer, NOTE_RECORD_SIZE) !=
            NOTE_RECORD_SIZE) {
      close_sort_file();
      return;
    }
    position += NOTE_RECORD_SIZE;
  }
}

void build_sort_index() {
  SortFiles& s = the_sort_files;
  if (s.sort_file <= 0) return;  // no complete copy to reopen
  close_sort_file();
  int handle = file_io().open_own_file(SORT_DATA_FILE);
  if (handle <= 0) return;
  s.sort_file = handle;

  index_create_work_file(SORT_INDEX_FILE, s.sort_index, 1);
  s.sort_index_open = true;
  IndexEntry entry;
  int32_t position = 0;
  while (position <= INT32_MAX - NOTE_RECORD_SIZE &&
         read_note_record(s.sort_file, position, s.record_buffer)) {
    end_if_signalled();
    make_sort_key(s.record_buffer, entry.key);
    entry.rec_pos = position;
    if (index_insert(entry, s.sort_index) != 1) {
      standard_output("Error while adding key to index file");
    }
    position += NOTE_RECORD_SIZE;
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
