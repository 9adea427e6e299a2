// Reading and laying out register files with the index library, in the test
// process. The library reports a broken file by ending the "process" through
// the platform; the fake platform turns that into an exception, so a damaged
// index fails the test with a message instead of ending it.
#include "register_files.h"

#include <algorithm>
#include <cstring>
#include <fstream>

#include "index/index.h"
#include "index/index_check.h"
#include "support/fake_platform.h"

namespace {

// Converts notes to and from fixed-width records, drives the index library inside the test process
// and maps dialog keys to field texts. Building a record copies each value into a zero-filled
// buffer, at most one byte less than the field's width, so a closing NUL remains; reading cuts
// each field at that NUL. Laying out a register gives each index entry the byte position of its
// record, which the index walk later hands back.
void put_field(std::string& record, int offset, int width, const std::string& value) {
  std::memcpy(record.data() + offset, value.data(), std::min<size_t>(value.size(), width - 1));
}

// A field without a NUL comes back at its full width, because find then gives npos and substr
// takes everything.
std::string take_field(const std::string& data, int64_t offset, int width) {
  std::string field = data.substr(static_cast<size_t>(offset), static_cast<size_t>(width));
  return field.substr(0, field.find('\0'));
}

// Keys and texts pair up by position, so both lists must keep the same order and length.
template <size_t N>
std::string choice(const char* const (&texts)[N], const char* keys, char key) {
  // strchr also matches the terminator of keys, so a NUL key is ruled out separately and gets the
  // last text, like an unknown key.
  const char* found = std::strchr(keys, key);
  return texts[found != nullptr && key != '\0' ? found - keys : N - 1];
}

}  // namespace

std::string record_bytes(const NoteFields& note) {
  std::string record(RECORD_SIZE, '\0');
  put_field(record, 0, 13, note.serial);
  put_field(record, 13, 6, note.face_value);
  put_field(record, 19, 3, note.issue_year);
  put_field(record, 22, 3, note.issue_month);
  return record;
}

NoteFields record_at(const std::string& data, int64_t position) {
  // Testing the record's end admits position 25 in 50 bytes of data, but not 26.
  if (position < 0 || position + RECORD_SIZE > static_cast<int64_t>(data.size())) return {};
  return {take_field(data, position, 13), take_field(data, position + 13, 6),
          take_field(data, position + 19, 3), take_field(data, position + 22, 3)};
}

IndexReadBack read_index(const std::string& path) {
  // Declared outside the try because the handler still reads the screen text from it.
  ScopedFakePlatform platform;
  IndexReadBack result;
  try {
    result.problems = index_check(path.c_str());
    if (!result.problems.empty()) return result;
    KeyIndex index;
    index_open(path.c_str(), index, 1);
    index_go_first(index);
    IndexEntry entry;
    while (index_next(entry, index) == 1) result.entries.push_back({entry.key, entry.rec_pos});
    index_close(index);
  } catch (const ProcessExit& exit) {
    // Entries collected before the failure stay in the result.
    result.failure = "the index library ended with status " + std::to_string(exit.status) + ": " +
                     platform->screen_text();
  }
  return result;
}

void write_register(const std::string& dir, const std::vector<NoteFields>& notes) {
  ScopedFakePlatform platform;
  std::ofstream data(dir + "/notes.dat", std::ios::binary);
  KeyIndex index;
  index_create((dir + "/notes.idx").c_str(), index, 1);
  int32_t position = 0;
  for (const NoteFields& note : notes) {
    data << record_bytes(note);
    IndexEntry entry;
    std::strncpy(entry.key, note.serial.c_str(), sizeof entry.key - 1);
    entry.rec_pos = position;
    index_insert(entry, index);
    // Moves on in step with the data file, so the third note is indexed at 50.
    position += RECORD_SIZE;
  }
  index_close(index);
}

std::string face_value_for_key(char key) {
  // '4' is at offset 3 and gives "100"; '0' is not a listed key and gives "10000".
  static const char* const TEXTS[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  return choice(TEXTS, "123456789", key);
}

std::string issue_year_for_key(char key) {
  static const char* const TEXTS[] = {"67", "68", "69", "70"};
  return choice(TEXTS, "1234", key);
}

std::string issue_month_for_key(char key) {
  static const char* const TEXTS[] = {"1", "2", "3", "4",  "5",  "6",
                                      "7", "8", "9", "10", "11", "12"};
  // Only lower-case letters are folded: 'b' becomes 'B', at offset 10, and gives "11".
  char upper = key >= 'a' && key <= 'z' ? static_cast<char>(key - 'a' + 'A') : key;
  return choice(TEXTS, "123456789ABC", upper);
}

std::vector<std::string> entry_keys(const std::string& typed_serial, char face, char year,
                                    char month) {
  return {
      "E", typed_serial, "Enter", std::string(1, face), std::string(1, year), std::string(1, month),
      "Y", "x",          "Enter"};
}

std::vector<std::string> delete_keys(const std::string& typed_serial) {
  return {"X", typed_serial, "Enter", "x"};
}

std::vector<std::string> update_keys(const std::string& typed_serial, char face, char year,
                                     char month) {
  return {"U",
          typed_serial,
          "Enter",
          "Y",
          std::string(1, face),
          std::string(1, year),
          std::string(1, month),
          "Y",
          "x"};
}
