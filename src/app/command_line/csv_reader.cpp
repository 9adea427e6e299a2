// The CSV reader: a state machine over the bytes, one row in hand. Runs of
// plain bytes inside a field are taken at once; the rest byte by byte.
#include "app/command_line/csv_reader.h"

#include "platform/utf8.h"

namespace {

constexpr char BYTE_ORDER_MARK[] = "\xEF\xBB\xBF";
constexpr int MARK_LENGTH = 3;

// Whether the field is UTF-8 throughout.
bool utf8_throughout(std::string_view field) {
  for (size_t at = 0; at < field.size();) {
    // ASCII needs no decoding, and is most of what a CSV file holds.
    if (static_cast<unsigned char>(field[at]) < 0x80) {
      ++at;
      continue;
    }
    char32_t ch = 0;
    size_t length = utf8_decode(field.data() + at, field.size() - at, ch);
    if (length == 0) return false;
    at += length;
  }
  return true;
}

// The length of the run of bytes at the start of `bytes` that a field in
// `quoted` or unquoted state takes as they are: up to the next byte that
// may end the field, the row or the line.
size_t plain_run(const char* bytes, size_t n, bool quoted) {
  size_t i = 0;
  if (quoted) {
    while (i < n && bytes[i] != '"' && bytes[i] != '\n') ++i;
  } else {
    while (i < n && bytes[i] != ',' && bytes[i] != '"' && bytes[i] != '\r' && bytes[i] != '\n') ++i;
  }
  return i;
}

}  // namespace

const char* csv_problem_text(CsvProblem problem) {
  switch (problem) {
    case CsvProblem::UNCLOSED_QUOTE:
      return "the quoted field is not closed by the end of the file";
    case CsvProblem::TEXT_AFTER_QUOTE:
      return "text after the closing quote of the field";
    case CsvProblem::QUOTE_IN_FIELD:
      return "a quote inside a field that does not begin with one";
    case CsvProblem::LONE_CARRIAGE_RETURN:
      return "a carriage return without a line feed after it";
    case CsvProblem::NOT_UTF8:
      return "bytes that are not UTF-8";
    case CsvProblem::ROW_TOO_LONG:
      return "the row is longer than 1 MiB";
  }
  return "";
}

void CsvReader::feed(const char* bytes, size_t n) {
  size_t at = 0;
  // The mark is passed over only at the very start; bytes that began like
  // it and then differ are read as they are.
  while (mark_bytes_ >= 0 && at < n) {
    if (bytes[at] == BYTE_ORDER_MARK[mark_bytes_]) {
      ++at;
      if (++mark_bytes_ == MARK_LENGTH) mark_bytes_ = -1;
      continue;
    }
    int matched = mark_bytes_;
    mark_bytes_ = -1;
    for (int i = 0; i < matched; ++i) take(BYTE_ORDER_MARK[i]);
  }
  while (at < n) {
    if (state_ == State::UNQUOTED || state_ == State::QUOTED) {
      size_t run = plain_run(bytes + at, n - at, state_ == State::QUOTED);
      if (run > 0) {
        take_run(bytes + at, run);
        at += run;
        continue;
      }
    }
    take(bytes[at++]);
  }
}

void CsvReader::finish() {
  if (mark_bytes_ > 0) {
    int matched = mark_bytes_;
    mark_bytes_ = -1;
    for (int i = 0; i < matched; ++i) take(BYTE_ORDER_MARK[i]);
  }
  if (state_ == State::QUOTED) fail(CsvProblem::UNCLOSED_QUOTE);
  if (state_ == State::AFTER_CR) fail(CsvProblem::LONE_CARRIAGE_RETURN);
  end_row();
}

void CsvReader::fail(CsvProblem problem) {
  if (failed_) return;
  failed_ = true;
  error_ = CsvError{row_line_, ends_.size(), problem};
  // Nothing of a failed row is kept: the rest of it is only looked at for
  // where it ends.
  bytes_.clear();
}

void CsvReader::add_byte(char byte) { take_run(&byte, 1); }

void CsvReader::take_run(const char* bytes, size_t n) {
  row_length_ += n;
  if (row_length_ > CSV_ROW_LIMIT) fail(CsvProblem::ROW_TOO_LONG);
  if (!failed_) bytes_.append(bytes, n);
}

void CsvReader::end_field() {
  if (!failed_) ends_.push_back(bytes_.size());
}

void CsvReader::take(char byte) {
  switch (state_) {
    case State::AFTER_CR:
      if (byte == '\n') {
        ++line_;
        end_row();
        return;
      }
      // The carriage return belongs to the row after all; the byte after
      // it is read as it would be inside an unquoted field.
      fail(CsvProblem::LONE_CARRIAGE_RETURN);
      add_byte('\r');
      state_ = State::UNQUOTED;
      take(byte);
      return;
    case State::QUOTED:
      if (byte == '"') {
        state_ = State::QUOTE_IN_QUOTED;
        ++row_length_;
        return;
      }
      if (byte == '\n') ++line_;
      add_byte(byte);
      return;
    case State::QUOTE_IN_QUOTED:
      if (byte == '"') {
        add_byte('"');
        state_ = State::QUOTED;
        return;
      }
      if (byte != ',' && byte != '\r' && byte != '\n') {
        fail(CsvProblem::TEXT_AFTER_QUOTE);
        state_ = State::UNQUOTED;
        add_byte(byte);
        return;
      }
      break;
    case State::FIELD_START:
      if (byte == '"') {
        state_ = State::QUOTED;
        ++row_length_;
        return;
      }
      break;
    case State::UNQUOTED:
      if (byte == '"') {
        fail(CsvProblem::QUOTE_IN_FIELD);
        add_byte(byte);
        return;
      }
      break;
  }
  // Outside quotes: the ends of fields, rows and lines.
  switch (byte) {
    case ',':
      ++row_length_;
      if (row_length_ > CSV_ROW_LIMIT) fail(CsvProblem::ROW_TOO_LONG);
      end_field();
      state_ = State::FIELD_START;
      return;
    case '\r':
      state_ = State::AFTER_CR;
      return;
    case '\n':
      ++line_;
      end_row();
      return;
    default:
      state_ = State::UNQUOTED;
      add_byte(byte);
      return;
  }
}

void CsvReader::end_row() {
  bool empty_line = row_length_ == 0 && !failed_;
  if (!empty_line) {
    end_field();
    if (!failed_) {
      fields_.clear();
      size_t start = 0;
      for (size_t end : ends_) {
        std::string_view field(bytes_.data() + start, end - start);
        if (!utf8_throughout(field)) {
          error_ = CsvError{row_line_, fields_.size(), CsvProblem::NOT_UTF8};
          failed_ = true;
          break;
        }
        fields_.push_back(field);
        start = end;
      }
    }
    if (failed_)
      sink_.csv_error(error_);
    else
      sink_.csv_row(row_line_, fields_);
  }
  state_ = State::FIELD_START;
  bytes_.clear();
  ends_.clear();
  row_length_ = 0;
  failed_ = false;
  row_line_ = line_;
}
