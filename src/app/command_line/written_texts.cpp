// The numbering of the texts the entry dialogs write. A field is compared
// as one integer: its bytes up to the NUL, the rest of the integer zero, so
// that the bytes a field keeps behind its NUL (which mean nothing) do not
// count; a field without a NUL within its width packs to a value no text
// gives.
#include "app/command_line/written_texts.h"

#include <algorithm>
#include <cstring>
#include <map>

#include "notes/register/note_order.h"
#include "notes/register/note_texts.h"

namespace {

constexpr uint64_t NO_END = UINT64_MAX;

// The field's text as an integer; fields are at most 6 bytes wide, so no
// text reaches NO_END.
template <size_t WIDTH>
uint64_t packed_field(const char (&field)[WIDTH]) {
  static_assert(WIDTH < sizeof(uint64_t));
  size_t length = field_length(field);
  if (length == WIDTH) return NO_END;
  uint64_t value = 0;
  std::memcpy(&value, field, length);
  return value;
}

uint64_t packed_text(const std::string& text) {
  uint64_t value = 0;
  std::memcpy(&value, text.data(), std::min(text.size(), sizeof value - 1));
  return value;
}

// Every text a choice window gives, in the order first met: any key gives
// one of its choices, so all the keys together give them all.
std::vector<std::string> choices_of(const char* (*chosen)(int key)) {
  std::vector<std::string> texts;
  for (int key = 0; key < 256; ++key) {
    std::string text = chosen(key);
    if (std::find(texts.begin(), texts.end(), text) == texts.end()) texts.push_back(text);
  }
  return texts;
}

int number_in(const std::vector<uint64_t>& packed, uint64_t value) {
  for (size_t i = 0; i < packed.size(); ++i)
    if (packed[i] == value) return static_cast<int>(i);
  return WrittenTexts::NOT_WRITTEN;
}

}  // namespace

const WrittenTexts& WrittenTexts::get() {
  static const WrittenTexts texts;
  return texts;
}

WrittenTexts::WrittenTexts()
    : faces_(choices_of(chosen_face_value)),
      years_(choices_of(chosen_issue_year)),
      months_(choices_of(chosen_issue_month)) {
  for (const std::string& face : faces_) packed_faces_.push_back(packed_text(face));
  for (const std::string& year : years_) packed_years_.push_back(packed_text(year));
  for (const std::string& month : months_) packed_months_.push_back(packed_text(month));
  // Each date's SortKey as the report makes it from a record of that date,
  // then the keys' places in their byte order.
  std::map<std::string, int> places;
  std::vector<std::string> keys;
  for (int date = 0; date < date_count(); ++date) {
    NoteRecord record;
    rebuild(record, "", 0, 0, date);
    char key[SORT_KEY_CAPACITY];
    make_sort_key(record, key);
    keys.push_back(key);
    places.emplace(key, 0);
  }
  for (auto& [key, place] : places) place = sort_places_++;
  for (const std::string& key : keys) sort_places_of_.push_back(places[key]);
}

int WrittenTexts::date_at_place(int place) const {
  int found = NOT_WRITTEN;
  for (int date = 0; date < date_count(); ++date) {
    if (sort_place(date) != place) continue;
    if (found != NOT_WRITTEN) return NOT_WRITTEN;
    found = date;
  }
  return found;
}

int WrittenTexts::face_number(const NoteRecord& record) const {
  return number_in(packed_faces_, packed_field(record.face_value));
}

int WrittenTexts::date_number(const NoteRecord& record) const {
  int year = number_in(packed_years_, packed_field(record.issue_year));
  int month = number_in(packed_months_, packed_field(record.issue_month));
  if (year == NOT_WRITTEN || month == NOT_WRITTEN) return NOT_WRITTEN;
  return year * static_cast<int>(months_.size()) + month;
}

void WrittenTexts::rebuild(NoteRecord& record, const char* serial, size_t length, int face,
                           int date) const {
  std::memset(&record, 0, sizeof record);
  std::memcpy(record.serial, serial, std::min<size_t>(length, SERIAL_MAX));
  const std::string& face_text = faces_[static_cast<size_t>(face)];
  const std::string& year = years_[static_cast<size_t>(date) / months_.size()];
  const std::string& month = months_[static_cast<size_t>(date) % months_.size()];
  std::memcpy(record.face_value, face_text.data(),
              std::min(face_text.size(), sizeof record.face_value - 1));
  std::memcpy(record.issue_year, year.data(), std::min(year.size(), sizeof record.issue_year - 1));
  std::memcpy(record.issue_month, month.data(),
              std::min(month.size(), sizeof record.issue_month - 1));
}
