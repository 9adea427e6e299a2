// The survey's two passes and its digest.
#include "app/command_line/record_survey.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "app/command_line/written_texts.h"
#include "notes/register/note_texts.h"

namespace {

// The finaliser of SplitMix64: every bit of the input moves about half of
// the output's.
uint64_t mixed(uint64_t x) {
  x ^= x >> 30;
  x *= 0xbf58476d1ce4e5b9u;
  x ^= x >> 27;
  x *= 0x94d049bb133111ebu;
  x ^= x >> 31;
  return x;
}

}  // namespace

void PairDigest::add(const char* text, size_t length, int32_t position) {
  uint64_t words[2] = {0, 0};
  std::memcpy(words, text, length);
  uint64_t where = static_cast<uint32_t>(position) | static_cast<uint64_t>(length) << 32;
  // Two hashes seeded apart, so that the sums are independent.
  uint64_t one = mixed(mixed(mixed(words[0] ^ 0x9e3779b97f4a7c15u) ^ words[1]) ^ where);
  uint64_t two = mixed(mixed(mixed(where ^ 0xc2b2ae3d27d4eb4fu) ^ words[0]) ^ words[1]);
  first_ += one;
  second_ += two;
}

void RecordSurvey::add_entry(const char* key, int32_t position) {
  ++entries_;
  size_t length = std::strlen(key);
  if (!note_serial_written(key)) keys_written_ = false;
  // A key longer than any serial is no record's serial; a position off the
  // grid names no record.
  if (length > SERIAL_MAX || !record_position_on_grid(position)) {
    sound_ = false;
    return;
  }
  int64_t record = position / NOTE_RECORD_SIZE;
  if (named_.at(record)) sound_ = false;
  named_.set(record, true);
  walk_digest_.add(key, length, position);
}

void RecordSurvey::read_records(const RegisterReading& reading, int64_t whole_records,
                                const SoundRecordSink& each_sound) {
  constexpr int64_t PAGE = NamedBits::page_records();
  // A named record past the last whole one is missing.
  if (named_.records_spanned() > whole_records) {
    for (int64_t record = whole_records; record < named_.records_spanned(); ++record)
      if (named_.at(record)) {
        sound_ = false;
        break;
      }
  }
  std::vector<NoteRecord> piece;
  for (int64_t start = 0; start < std::min(named_.records_spanned(), whole_records);
       start += PAGE) {
    if (!named_.held(start)) continue;
    // Only the part of the page between its first and last named record.
    int64_t end = std::min(start + PAGE, whole_records);
    int64_t first = start;
    while (first < end && !named_.at(first)) ++first;
    int64_t last = end - 1;
    while (last > first && !named_.at(last)) --last;
    if (first == end) continue;
    size_t count = static_cast<size_t>(last - first + 1);
    piece.resize(count);
    long got = register_read_data(reading, first * NOTE_RECORD_SIZE, piece.data(),
                                  count * NOTE_RECORD_SIZE);
    if (got != static_cast<long>(count * NOTE_RECORD_SIZE)) {
      sound_ = false;
      return;
    }
    for (size_t i = 0; i < count; ++i)
      if (named_.at(first + static_cast<int64_t>(i)))
        judge_record(first + static_cast<int64_t>(i), piece[i], each_sound);
  }
}

void RecordSurvey::judge_record(int64_t record_number, const NoteRecord& record,
                                const SoundRecordSink& each_sound) {
  const WrittenTexts& texts = WrittenTexts::get();
  size_t length = field_length(record.serial);
  int face = texts.face_number(record);
  int date = texts.date_number(record);
  if (length == sizeof record.serial || face == WrittenTexts::NOT_WRITTEN ||
      date == WrittenTexts::NOT_WRITTEN) {
    sound_ = false;
    return;
  }
  record_digest_.add(record.serial, length, static_cast<int32_t>(record_number * NOTE_RECORD_SIZE));
  if (each_sound) each_sound(record_number, record, face, date);
}
