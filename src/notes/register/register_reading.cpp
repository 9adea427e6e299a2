// The shared, read-only opening of the register for the check and the
// export, and what both read through it: the journal's state, the index's
// entries and the records.
#include "notes/register/register_reading.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "notes/register/register_opening.h"
#include "platform/file_io.h"
#include "platform/text_format.h"

bool register_open_for_reading(RegisterReading& reading, std::string& refusal) {
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_DATA_FILE)) {
    switch (index_without_data()) {
      case IndexWithoutData::NONE:
        refusal = format_text("savnotes: there is no register here (no %s)", NOTE_DATA_FILE);
        break;
      case IndexWithoutData::EMPTY:
        refusal = format_text("savnotes: there is no register here (no %s, and %s holds no notes)",
                              NOTE_DATA_FILE, NOTE_INDEX_FILE);
        break;
      case IndexWithoutData::NOT_EMPTY:
        refusal = DATA_FILE_MISSING_REFUSAL;
        break;
    }
    return false;
  }
  // The seam opens only regular files; asking why is left to a failure, so
  // that a register is looked at only once on the way in.
  int handle = io.open_read_only(NOTE_DATA_FILE);
  if (handle <= 0) {
    refusal =
        format_text(io.regular_file(NOTE_DATA_FILE) ? "savnotes: %s cannot be opened for reading"
                                                    : "savnotes: %s is not a regular file",
                    NOTE_DATA_FILE);
    return false;
  }
  if (!io.lock_file(handle, false)) {
    io.close_file(handle);
    refusal = REGISTER_IN_USE_REFUSAL;
    return false;
  }
  reading.data_file = handle;
  // The journal is judged on the files as they stand; from here on notes.idx
  // is read as its replay will leave it.
  reading.journal = journal_state(io, NOTE_INDEX_FILE);
  reading.below = &io;
  reading.view =
      std::make_unique<ReplayedJournalView>(io, std::vector<std::string>{NOTE_INDEX_FILE});
  file_io_install(reading.view.get());
  reading.fresh_index = index_to_make_afresh(handle, true);
  return true;
}

void register_close_reading(RegisterReading& reading) {
  if (reading.data_file > 0) file_io().close_file(reading.data_file);
  reading.data_file = 0;
  if (reading.view) {
    file_io_install(reading.below);
    reading.view.reset();
    reading.below = nullptr;
  }
}

// The check and the export only report on notes.idx: it is read node by
// node, so that what they hold does not grow with the file.
std::vector<std::string> register_index_problems(const CheckedEntrySink& each_entry) {
  return index_check(NOTE_INDEX_FILE, each_entry, CheckReading::NODE_BY_NODE);
}

void register_walk_entries(bool index_sound, const CheckedEntrySink& each_entry) {
  // A sound file's entries are handed on as the walk meets them; a
  // damaged one's are gathered first, as far as its nodes can be followed,
  // since a walk of it may meet its problems part way.
  if (index_sound) {
    index_check(NOTE_INDEX_FILE, each_entry, CheckReading::NODE_BY_NODE);
    return;
  }
  std::vector<CheckedEntry> entries;
  index_check(NOTE_INDEX_FILE, entries, CheckReading::NODE_BY_NODE);
  for (const CheckedEntry& entry : entries) each_entry(entry.key.c_str(), entry.rec_pos);
}

IndexReading register_judge_index(const RegisterReading& reading,
                                  const CheckedEntrySink& each_entry) {
  if (reading.fresh_index != FreshIndex::AS_IT_STANDS) return IndexReading::READ;
  FileIo& io = file_io();
  if (!io.file_exists(NOTE_INDEX_FILE)) return IndexReading::MISSING;
  int index = io.open_read_only(NOTE_INDEX_FILE);
  if (index <= 0)
    return io.regular_file(NOTE_INDEX_FILE) ? IndexReading::NOT_OPENED : IndexReading::NOT_REGULAR;
  char first_byte;
  long got = io.read_at(index, 0, &first_byte, 1);
  io.close_file(index);
  if (got < 0) return IndexReading::NOT_READ;
  if (!register_index_problems(each_entry).empty()) return IndexReading::DAMAGED;
  return IndexReading::READ;
}

void register_walk_sound_entries(const RegisterReading& reading,
                                 const CheckedEntrySink& each_entry) {
  if (reading.fresh_index == FreshIndex::AS_IT_STANDS) register_walk_entries(true, each_entry);
}

int64_t register_index_length() { return note_file_length(NOTE_INDEX_FILE, true); }

int64_t register_data_length(const RegisterReading& reading) {
  return file_io().file_length(reading.data_file);
}

long register_read_data(const RegisterReading& reading, int64_t position, void* buffer, size_t n) {
  return file_io().read_at(reading.data_file, position, buffer, n);
}

bool register_read_record(const RegisterReading& reading, int32_t position, NoteRecord& record) {
  return read_note_record(reading.data_file, position, record);
}

namespace {

// The pieces of notes.dat a batch is read through: each begins at the
// first record not yet in hand, the positions coming in ascending order.
class PieceReader {
 public:
  explicit PieceReader(const RegisterReading& reading) : reading_(reading) {}

  bool read(int32_t position, NoteRecord& record) {
    if (!record_position_on_grid(position)) return register_read_record(reading_, position, record);
    if (position < start_ || position + NOTE_RECORD_SIZE > start_ + length_) {
      long got = file_io().read_at(reading_.data_file, position, piece_.data(), piece_.size());
      start_ = position;
      length_ = got > 0 ? got : 0;
    }
    // A piece that came short of a whole record leaves the record to be
    // read on its own, as it always was.
    if (position + NOTE_RECORD_SIZE > start_ + length_)
      return register_read_record(reading_, position, record);
    std::memcpy(&record, piece_.data() + (position - start_), NOTE_RECORD_SIZE);
    return true;
  }

 private:
  static constexpr size_t PIECE_BYTES = 64 * 1024;
  const RegisterReading& reading_;
  std::vector<char> piece_ = std::vector<char>(PIECE_BYTES);
  int64_t start_ = 0;
  int64_t length_ = 0;
};

}  // namespace

void register_read_records(const RegisterReading& reading, const std::vector<int32_t>& positions,
                           std::vector<NoteRecord>& records, std::vector<bool>& read) {
  std::vector<std::pair<int32_t, size_t>> in_file_order;
  in_file_order.reserve(positions.size());
  for (size_t i = 0; i < positions.size(); ++i) in_file_order.emplace_back(positions[i], i);
  std::sort(in_file_order.begin(), in_file_order.end());
  records.resize(positions.size());
  read.assign(positions.size(), false);
  PieceReader pieces(reading);
  for (const auto& [position, i] : in_file_order) read[i] = pieces.read(position, records[i]);
}
