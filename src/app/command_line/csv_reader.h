// A reader of CSV as RFC 4180 has it, in UTF-8: fields apart by commas,
// rows ended by CRLF or LF, a field in double quotes where it holds a
// comma, a quote (doubled) or a line end. Bytes go in as they come, in
// pieces of any size; each row comes out as its fields, or as what is wrong
// with it. A byte-order mark at the very start is passed over, an empty line
// is no row, and a last row without its line end is a row all the same.
//
// Pure: it reads nothing and says nothing itself. What it holds is one row
// at most, and a row is cut off past CSV_ROW_LIMIT bytes, so that any input
// (a line of a gigabyte) is read in bounded memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

// The longest row read, in bytes from its first byte up to its line end.
constexpr size_t CSV_ROW_LIMIT = 1 << 20;

enum class CsvProblem {
  UNCLOSED_QUOTE,        // a quoted field still open at the end of the input
  TEXT_AFTER_QUOTE,      // a closing quote followed by more than a comma or a line end
  QUOTE_IN_FIELD,        // a quote inside a field that does not begin with one
  LONE_CARRIAGE_RETURN,  // a carriage return outside quotes without a line feed after it
  NOT_UTF8,              // bytes that are not UTF-8
  ROW_TOO_LONG,          // more than CSV_ROW_LIMIT bytes
};

// What is wrong with one row: only the first problem of a row is told, and
// the reader goes on with the next row.
struct CsvError {
  int64_t line;  // where the row begins, from 1
  size_t field;  // the field the problem is in, from 0
  CsvProblem problem;
};

// The problem in words, for a message: "the quoted field is not closed".
const char* csv_problem_text(CsvProblem problem);

// Where rows and errors go, in the order of the input.
class CsvSink {
 public:
  virtual ~CsvSink() = default;
  // A whole row: its fields, each valid UTF-8, the quotes of a quoted one
  // taken off and its doubled quotes made single. The views last until the
  // call returns. `line` is where the row begins, from 1.
  virtual void csv_row(int64_t line, const std::vector<std::string_view>& fields) = 0;
  virtual void csv_error(const CsvError& error) = 0;
};

class CsvReader {
 public:
  explicit CsvReader(CsvSink& sink) : sink_(sink) {}
  CsvReader(const CsvReader&) = delete;
  CsvReader& operator=(const CsvReader&) = delete;

  // The next bytes of the input.
  void feed(const char* bytes, size_t n);
  // The input has ended: the last row, or what is wrong with it. Nothing may
  // be fed after it.
  void finish();

 private:
  enum class State {
    FIELD_START,      // at the start of a field
    UNQUOTED,         // inside a field that began without a quote
    QUOTED,           // inside a quoted field
    QUOTE_IN_QUOTED,  // a quote inside a quoted field: its end, or the first of two
    AFTER_CR,         // a carriage return outside quotes, which only a line feed may follow
  };

  void take(char byte);
  void take_run(const char* bytes, size_t n);
  void add_byte(char byte);
  void end_field();
  void end_row();
  void fail(CsvProblem problem);

  CsvSink& sink_;
  State state_ = State::FIELD_START;
  // The byte-order mark's bytes met so far at the start of the input; -1
  // once the start is behind.
  int mark_bytes_ = 0;
  int64_t line_ = 1;      // the line the next byte is on
  int64_t row_line_ = 1;  // the line the row in hand began on
  // The row in hand: its fields' bytes one after another, and where each
  // field ends; the bytes of the row so far, line end not counted.
  std::string bytes_;
  std::vector<size_t> ends_;
  size_t row_length_ = 0;
  bool failed_ = false;  // the row's first problem is in `error_`
  CsvError error_{};
  std::vector<std::string_view> fields_;
};
