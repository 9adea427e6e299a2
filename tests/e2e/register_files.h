// The register's files as the end-to-end tests see them from outside the
// program: 25-byte records built and taken apart, a register laid out with
// the index library before the program starts, and notes.idx read back
// (checked first, then walked in key order) after it has ended. Also the
// keys that drive the Savings Note Entry dialogs, with the field each choice
// key stands for.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

constexpr int RECORD_SIZE = 25;

// A note's four field values (the text before each field's NUL).
struct NoteFields {
  std::string serial, face_value, issue_year, issue_month;
  bool operator==(const NoteFields&) const = default;
};

// A record with every byte behind a field's NUL zero.
std::string record_bytes(const NoteFields& note);
// The field values of the record at byte `position` of `data`; empty fields
// when no whole record lies there.
NoteFields record_at(const std::string& data, int64_t position);

struct IndexItem {
  std::string key;
  int32_t rec_pos;
  auto operator<=>(const IndexItem&) const = default;
};

struct IndexReadBack {
  std::vector<std::string> problems;  // index_check's findings; the walk needs none
  std::vector<IndexItem> entries;     // in index order
  std::string failure;                // set when the walk itself ended by an index error
};
// REQUIRES: no program has the index open, and no journal lies beside it.
IndexReadBack read_index(const std::string& path);

// Writes notes.dat and notes.idx in `dir` holding `notes` at positions 0,
// 25, 50, ...; the index is made with the index library, as the program
// would leave it after a clean exit.
void write_register(const std::string& dir, const std::vector<NoteFields>& notes);

// What each choice key of the face value, issue year and issue month windows
// stores; any other key gives the last choice.
std::string face_value_for_key(char key);
std::string issue_year_for_key(char key);
std::string issue_month_for_key(char key);

// tmux keys, from the Savings Note Entry menu back to it:
// an entry (E, the serial, the three choices, Y, a key for the message,
// Enter alone to leave the serial prompt);
std::vector<std::string> entry_keys(const std::string& typed_serial, char face, char year,
                                    char month);
// a delete by serial and the key for its message;
std::vector<std::string> delete_keys(const std::string& typed_serial);
// an update confirmed at both questions.
std::vector<std::string> update_keys(const std::string& typed_serial, char face, char year,
                                     char month);
