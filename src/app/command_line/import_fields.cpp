// The imported fields, read into the texts the register stores.
#include "app/command_line/import_fields.h"

#include <cstdio>
#include <cstring>

#include "app/command_line/shown_text.h"
#include "notes/calendar/calendar_month.h"
#include "notes/register/note_texts.h"
#include "platform/cp437.h"
#include "platform/utf8.h"

namespace {

// This text and the two below are noun phrases because not_one_of puts them straight after "empty,
// not " or " is not ".
const char* const FACE_VALUES =
    "one of the face values 25, 50, 75, 100, 200, 500, 1000, 5000 and 10000 (written 100, $100 "
    "or 100.00)";
const char* const ISSUE_YEARS = "an issue year from 1967 to 1970 (or 67 to 70)";
const char* const ISSUE_MONTHS =
    "an issue month: 1 to 12, or the month's name or its first three letters";

bool blank(char c) { return c == ' ' || c == '\t'; }

// The result is a view into `text`, not a copy; a text of blanks alone comes back empty.
std::string_view without_blanks_around(std::string_view text) {
  while (!text.empty() && blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && blank(text.back())) text.remove_suffix(1);
  return text;
}

// An empty text is not digits, which import_face_value relies on to refuse the "" that
// without_grouping returns.
bool all_digits(std::string_view text) {
  if (text.empty()) return false;
  for (char c : text)
    if (c < '0' || c > '9') return false;
  return true;
}

// ASCII letters only and no locale, so the bytes of a longer UTF-8 character pass through
// unchanged.
char lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

bool same_letters(std::string_view text, std::string_view name) {
  if (text.size() != name.size()) return false;
  for (size_t i = 0; i < text.size(); ++i)
    if (lower(text[i]) != lower(name[i])) return false;
  return true;
}

// What is wrong with a field that is not one of `wanted`.
std::string not_one_of(std::string_view text, const char* wanted) {
  if (text.empty()) return std::string("empty, not ") + wanted;
  return quoted_text(std::string(text)) + " is not " + wanted;
}

// Copies a stored text the register's rules accepted into its field.
template <size_t WIDTH>
void set_field(char (&field)[WIDTH], std::string_view text) {
  // Zeroing the whole field first ends the text and leaves nothing of an earlier, longer one
  // behind it. The copy is not bounded here: `text` must be shorter than WIDTH.
  std::memset(field, 0, WIDTH);
  std::memcpy(field, text.data(), text.size());
}

// "1,000" as "1000"; "" when the commas do not group the digits in threes.
std::string without_grouping(std::string_view digits) {
  std::string plain;
  size_t comma = digits.find(',');
  if (comma == std::string_view::npos) return std::string(digits);
  // The first group has one to three digits, so ",000" and "1000,000" are refused here.
  if (comma == 0 || comma > 3) return "";
  for (size_t at = 0; at < digits.size();) {
    size_t next = digits.find(',', at);
    std::string_view group = digits.substr(at, next == std::string_view::npos ? next : next - at);
    // Each group after the first must have exactly three digits: "1,00" fails at its second group.
    if (!all_digits(group) || (at > 0 && group.size() != 3)) return "";
    plain += group;
    if (next == std::string_view::npos) break;
    at = next + 1;
    // A comma at the very end would otherwise end the loop quietly and let "100," pass as "100".
    if (at == digits.size()) return "";
  }
  return plain;
}

// The byte of code page 437 a typed character is stored as; -1 where the
// character set has none. Printable ASCII is itself there.
int stored_byte(char32_t ch) {
  if (ch < 0x80) return ch >= 0x20 && ch < 0x7F ? static_cast<int>(ch) : -1;
  return cp437_from_unicode(ch);
}

// "U+263A '☺'", or "U+0001" for a character a terminal would act on.
std::string named_character(char32_t ch) {
  char code[16];
  std::snprintf(code, sizeof code, "U+%04X", static_cast<unsigned>(ch));
  std::string name = code;
  // 0x7F to 0x9F are DEL and the C1 control characters, which are named by their code alone.
  if (ch >= 0x20 && (ch < 0x7F || ch >= 0xA0)) {
    std::string glyph;
    append_utf8(glyph, ch);
    name += ' ';
    name += quoted_text(glyph);
  }
  return name;
}

}  // namespace

std::string import_serial(std::string_view text, NoteRecord& note) {
  if (text.empty()) return "empty, not a serial of 1 to 12 characters";
  std::string serial;
  std::string problem;
  size_t characters = 0;
  // Counts characters, not bytes: one typed character may take several bytes of UTF-8 but is
  // stored as one.
  for (size_t at = 0; at < text.size(); ++characters) {
    char32_t ch = 0;
    size_t length = utf8_decode(text.data() + at, text.size() - at, ch);
    if (length == 0) return "bytes that are not UTF-8";
    at += length;
    // As the entry dialog upper-cases a typed serial: a to z only.
    if (ch >= 'a' && ch <= 'z') ch = ch - 'a' + 'A';
    int byte = stored_byte(ch);
    // A `byte` of -1 makes no meaningful text here, but the test of `byte` below comes first and
    // keeps it from note_serial_written.
    char one[2] = {static_cast<char>(byte), '\0'};
    // Only the first bad character is described, yet the loop runs on so that `characters` covers
    // the whole text.
    if (problem.empty() && (byte <= 0 || !note_serial_written(one)))
      problem = quoted_text(std::string(text)) + " holds " + named_character(ch) +
                ", a character the register cannot store";
    if (byte > 0) serial += static_cast<char>(byte);
  }
  // Length is judged before the bad character, so a serial with both faults is reported as too
  // long. Past both tests, `serial` holds one byte for each character, at most SERIAL_MAX.
  if (characters > SERIAL_MAX)
    return quoted_text(std::string(text)) + " has " + std::to_string(characters) +
           " characters; a serial has at most " + std::to_string(SERIAL_MAX);
  if (!problem.empty()) return problem;
  set_field(note.serial, serial);
  return "";
}

// Takes the forms apart from the outside in: "$1,000.00" loses its "$", then its ".00", and
// "1,000" becomes "1000", which the register's rule then judges. A refusal echoes the value as
// written, without the blanks around it.
std::string import_face_value(std::string_view text, NoteRecord& note) {
  std::string_view value = without_blanks_around(text);
  std::string_view number = value;
  if (!number.empty() && number.front() == '$') number.remove_prefix(1);
  size_t point = number.find('.');
  if (point != std::string_view::npos) {
    // Only ".00" in full may follow the digits: "100.", "100.0" and "100.50" are all refused.
    if (number.substr(point) != ".00") return not_one_of(value, FACE_VALUES);
    number = number.substr(0, point);
  }
  std::string dollars = without_grouping(number);
  if (!all_digits(dollars) || !note_face_value_written(dollars.c_str()))
    return not_one_of(value, FACE_VALUES);
  set_field(note.face_value, dollars);
  return "";
}

std::string import_issue_year(std::string_view text, NoteRecord& note) {
  std::string_view value = without_blanks_around(text);
  std::string_view year = issue_year_without_century(value);
  // The rule takes a NUL-terminated text, which a view does not promise, hence the copy.
  std::string stored(year);
  if (!all_digits(year) || !note_issue_year_written(stored.c_str()))
    return not_one_of(value, ISSUE_YEARS);
  set_field(note.issue_year, stored);
  return "";
}

std::string import_issue_month(std::string_view text, NoteRecord& note) {
  std::string_view value = without_blanks_around(text);
  std::string stored;
  if (all_digits(value)) {
    std::string_view number = value;
    // One leading zero goes, and only from two digits: "07" becomes "7", while "007" stays as it
    // is for the rule below to judge.
    if (number.size() == 2 && number.front() == '0') number.remove_prefix(1);
    stored = number;
  } else {
    // MONTH_NAMES counts from 0 and month_abbreviation from 1. "may" matches at month 5 and stores
    // "5"; a text that matches no month leaves `stored` empty.
    for (int month = 1; month <= 12 && stored.empty(); ++month) {
      if (same_letters(value, MONTH_NAMES[month - 1]) ||
          same_letters(value, month_abbreviation(month)))
        stored = std::to_string(month);
    }
  }
  if (!note_issue_month_written(stored.c_str())) return not_one_of(value, ISSUE_MONTHS);
  set_field(note.issue_month, stored);
  return "";
}

std::string import_column_key(std::string_view name) {
  std::string key;
  for (char c : name)
    if (!blank(c)) key += lower(c);
  return key;
}
