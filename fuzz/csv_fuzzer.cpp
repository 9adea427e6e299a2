// Fuzz target for the CSV reader of `savnotes --import csv`: arbitrary bytes
// read as a CSV file, whole and in pieces, and each row's fields put through
// the import's readers of the four columns.
//
// Input layout:
//   offset  size  meaning
//   0       1     P: the size of the pieces the second reading is fed in,
//                 P % 64 + 1 bytes
//   1       ...   the file
//
// What aborts, so that the fuzzer keeps the input:
//   - the reading in pieces giving other rows or errors than the reading
//     whole;
//   - a row or error out of the file's order, or on a line the file does
//     not have; a row whose fields are more bytes than a row may have, or
//     hold bytes that are not UTF-8;
//   - the rows written again as the export writes its fields (quotes where
//     a field needs them, CRLF) and read back giving an error, or other
//     rows;
//   - a field's text that an import reader takes giving a stored text the
//     register's own rules do not allow.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "app/command_line/csv_export.h"
#include "app/command_line/csv_reader.h"
#include "app/command_line/import_fields.h"
#include "notes/register/note_record.h"
#include "notes/register/note_texts.h"
#include "platform/utf8.h"

namespace {

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "csv fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

struct Row {
  int64_t line;
  std::vector<std::string> fields;  // empty for an error
  int problem = -1;
  size_t field = 0;
  bool operator==(const Row&) const = default;
};

class Rows : public CsvSink {
 public:
  void csv_row(int64_t line, const std::vector<std::string_view>& fields) override {
    Row row{line, {}};
    for (std::string_view field : fields) row.fields.emplace_back(field);
    all.push_back(row);
  }
  void csv_error(const CsvError& error) override {
    all.push_back({error.line, {}, static_cast<int>(error.problem), error.field});
  }
  std::vector<Row> all;
};

std::vector<Row> read(const std::string& text, size_t piece) {
  Rows rows;
  CsvReader reader(rows);
  for (size_t at = 0; at < text.size(); at += piece)
    reader.feed(text.data() + at, std::min(piece, text.size() - at));
  reader.finish();
  return rows.all;
}

bool utf8_throughout(const std::string& text) {
  for (size_t at = 0; at < text.size();) {
    char32_t ch = 0;
    size_t length = utf8_decode(text.data() + at, text.size() - at, ch);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

template <size_t WIDTH>
std::string field_text(const char (&field)[WIDTH]) {
  return std::string(field, field_length(field));
}

// Each field as each column: a taken text must be one the register's rules
// allow in that field.
void check_field_readers(const std::string& text) {
  NoteRecord note{};
  if (import_serial(text, note).empty() && !note_serial_written(field_text(note.serial).c_str()))
    finding("a serial taken that the register would not write:", text);
  if (import_face_value(text, note).empty() &&
      !note_face_value_written(field_text(note.face_value).c_str()))
    finding("a face value taken that the register would not write:", text);
  if (import_issue_year(text, note).empty() &&
      !note_issue_year_written(field_text(note.issue_year).c_str()))
    finding("an issue year taken that the register would not write:", text);
  if (import_issue_month(text, note).empty() &&
      !note_issue_month_written(field_text(note.issue_month).c_str()))
    finding("an issue month taken that the register would not write:", text);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  size_t piece = data[0] % 64 + 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  std::vector<Row> whole = read(text, std::max<size_t>(text.size(), 1));
  if (read(text, piece) != whole) finding("the reading in pieces differs");

  int64_t lines = 1 + std::count(text.begin(), text.end(), '\n');
  int64_t last_line = 1;
  std::vector<std::vector<std::string>> fields_of_rows;
  for (const Row& row : whole) {
    if (row.line < last_line || row.line > lines) finding("a row out of order or off the file");
    last_line = row.line;
    if (row.problem >= 0) continue;
    size_t bytes = 0;
    for (const std::string& field : row.fields) {
      bytes += field.size();
      if (!utf8_throughout(field)) finding("a field that is not UTF-8");
      check_field_readers(field);
    }
    if (bytes > CSV_ROW_LIMIT) finding("a row longer than the limit");
    fields_of_rows.push_back(row.fields);
  }

  // Written again with the export's quoting, after a byte-order mark, so
  // that a first field that begins with one keeps it; a row of one empty
  // field in quotes, since an empty line is no row.
  std::string again = "\xEF\xBB\xBF";
  for (const std::vector<std::string>& fields : fields_of_rows) {
    if (fields.size() == 1 && fields[0].empty()) {
      again += "\"\"\r\n";
      continue;
    }
    for (size_t i = 0; i < fields.size(); ++i) {
      if (i > 0) again += ',';
      again += csv_field(fields[i]);
    }
    again += "\r\n";
  }
  std::vector<Row> reread = read(again, std::max<size_t>(again.size(), 1));
  if (reread.size() != fields_of_rows.size()) finding("the rows written again read otherwise");
  for (size_t i = 0; i < reread.size(); ++i)
    if (reread[i].problem >= 0 || reread[i].fields != fields_of_rows[i])
      finding("a row written again reads otherwise");
  return 0;
}
