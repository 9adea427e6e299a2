// The four fields of an imported note as a table: each form a file may
// write, the stored text it gives, and the words for each form refused;
// then the matching of header names.
#include "app/command_line/import_fields.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Runs table rows through the importer that each row's column names, and checks two results: the
// words returned and the bytes left in a NoteRecord. The record is filled with 0x55 before the
// call, so bytes an importer wrote can be told from bytes it left alone. An empty answer means the
// text was taken, and the field is then compared with the stored text; any other answer is a
// refusal, which must leave the whole record as it was. Two tests stand outside the table: one
// fills all four fields of a single record and compares every byte, the other compares the keys
// made from header names.
enum class Column { SERIAL, FACE_VALUE, ISSUE_YEAR, ISSUE_MONTH };

struct FieldCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores, as GoogleTest requires.
  const char* name;
  Column column;
  // The field as the file holds it, in UTF-8, whereas `stored` is in code page 437: é is the two
  // bytes C3 A9 here and the one byte 82 there.
  std::string text;
  std::string stored;   // the field's bytes up to its NUL; "" when refused
  std::string problem;  // "" when taken
};

// A literal is split where a letter from A to F follows a hex escape: written in one piece, "\xAC"
// and "BCD" would be read as a single escape, too large for a char.
const FieldCase FIELD_CASES[] = {
    {"serial_as_typed", Column::SERIAL, "Q1234", "Q1234", ""},
    {"serial_lower_case_upper_cased", Column::SERIAL, "abc-xyz 9", "ABC-XYZ 9", ""},
    {"serial_of_twelve", Column::SERIAL, "ABCDEFGHIJKL", "ABCDEFGHIJKL", ""},
    {"serial_of_blanks", Column::SERIAL, "   ", "   ", ""},
    // Code page 437 letters are stored as the PC stores them, and only a to
    // z change case, as at the entry dialog: é stays é.
    {"serial_in_code_page_437", Column::SERIAL, "N\xC3\xA9\xC3\x9F\xC2\xBD", "N\x82\xE1\xAB", ""},
    {"serial_accented_lower_case_kept", Column::SERIAL, "caf\xC3\xA9", "CAF\x82", ""},
    {"serial_box_drawing_and_no_break_space", Column::SERIAL, "\xE2\x95\x94\xC2\xA0", "\xC9\xFF",
     ""},
    {"serial_greek_beta_as_sharp_s", Column::SERIAL, "\xCE\xB2", "\xE1", ""},
    {"serial_twelve_code_page_characters", Column::SERIAL,
     "\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3\xA9\xC3"
     "\xA9",
     "\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82\x82", ""},
    {"serial_empty", Column::SERIAL, "", "", "empty, not a serial of 1 to 12 characters"},
    {"serial_of_thirteen", Column::SERIAL, "ABCDEFGHIJKLM", "",
     "'ABCDEFGHIJKLM' has 13 characters; a serial has at most 12"},
    {"serial_smiling_face", Column::SERIAL, "A\xE2\x98\xBA", "",
     "'A\xE2\x98\xBA' holds U+263A '\xE2\x98\xBA', a character the register cannot store"},
    {"serial_house_is_the_byte_7f", Column::SERIAL, "\xE2\x8C\x82", "",
     "'\xE2\x8C\x82' holds U+2302 '\xE2\x8C\x82', a character the register cannot store"},
    {"serial_escape_echoed_safe", Column::SERIAL, "A\x1B[2J", "",
     "'A\\x1b[2J' holds U+001B, a character the register cannot store"},
    {"serial_outside_code_page_437", Column::SERIAL, "\xE2\x82\xAC", "",
     "'\xE2\x82\xAC' holds U+20AC '\xE2\x82\xAC', a character the register cannot store"},
    {"serial_too_long_comes_first", Column::SERIAL,
     "\xE2\x82\xAC"
     "BCDEFGHIJKLM",
     "",
     "'\xE2\x82\xAC"
     "BCDEFGHIJKLM' has 13 characters; a serial has at most 12"},

    {"face_plain", Column::FACE_VALUE, "100", "100", ""},
    {"face_dollar", Column::FACE_VALUE, "$25", "25", ""},
    {"face_cents", Column::FACE_VALUE, "10000.00", "10000", ""},
    {"face_dollar_cents_grouped", Column::FACE_VALUE, "$1,000.00", "1000", ""},
    {"face_grouped", Column::FACE_VALUE, "10,000", "10000", ""},
    {"face_blanks_around", Column::FACE_VALUE, " 500\t", "500", ""},
    {"face_not_offered", Column::FACE_VALUE, "150", "",
     "'150' is not one of the face values 25, 50, 75, 100, 200, 500, 1000, 5000 and 10000 "
     "(written 100, $100 or 100.00)"},
    {"face_leading_zero", Column::FACE_VALUE, "0100", "", "'0100' is not one of the face values"},
    {"face_odd_cents", Column::FACE_VALUE, "100.50", "", "'100.50' is not one of"},
    {"face_one_decimal", Column::FACE_VALUE, "100.0", "", "'100.0' is not one of"},
    {"face_grouped_wrongly", Column::FACE_VALUE, "10,00", "", "'10,00' is not one of"},
    {"face_dollar_alone", Column::FACE_VALUE, "$", "", "'$' is not one of"},
    {"face_negative", Column::FACE_VALUE, "-100", "", "'-100' is not one of"},
    {"face_empty", Column::FACE_VALUE, "", "", "empty, not one of the face values"},

    {"year_four_digits", Column::ISSUE_YEAR, "1967", "67", ""},
    {"year_two_digits", Column::ISSUE_YEAR, "70", "70", ""},
    {"year_blanks_around", Column::ISSUE_YEAR, " 1969 ", "69", ""},
    {"year_before", Column::ISSUE_YEAR, "1966", "",
     "'1966' is not an issue year from 1967 to 1970 (or 67 to 70)"},
    {"year_after", Column::ISSUE_YEAR, "71", "", "'71' is not an issue year"},
    {"year_another_century", Column::ISSUE_YEAR, "2068", "", "'2068' is not an issue year"},
    {"year_three_digits", Column::ISSUE_YEAR, "968", "", "'968' is not an issue year"},
    {"year_empty", Column::ISSUE_YEAR, "", "", "empty, not an issue year"},

    {"month_number", Column::ISSUE_MONTH, "12", "12", ""},
    {"month_leading_zero", Column::ISSUE_MONTH, "09", "9", ""},
    {"month_name", Column::ISSUE_MONTH, "February", "2", ""},
    {"month_name_in_capitals", Column::ISSUE_MONTH, "OCTOBER", "10", ""},
    {"month_abbreviation", Column::ISSUE_MONTH, "sep", "9", ""},
    {"month_may", Column::ISSUE_MONTH, "mAy", "5", ""},
    {"month_blanks_around", Column::ISSUE_MONTH, " Jun ", "6", ""},
    {"month_zero", Column::ISSUE_MONTH, "0", "",
     "'0' is not an issue month: 1 to 12, or the month's name or its first three letters"},
    {"month_double_zero", Column::ISSUE_MONTH, "00", "", "'00' is not an issue month"},
    {"month_thirteen", Column::ISSUE_MONTH, "13", "", "'13' is not an issue month"},
    {"month_zero_before_ten", Column::ISSUE_MONTH, "010", "", "'010' is not an issue month"},
    {"month_other_abbreviation", Column::ISSUE_MONTH, "Sept", "", "'Sept' is not an issue month"},
    {"month_name_cut", Column::ISSUE_MONTH, "Janu", "", "'Janu' is not an issue month"},
    {"month_empty", Column::ISSUE_MONTH, "", "", "empty, not an issue month"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// FieldCase; without it a failing case would be printed as the raw bytes of the struct.
void PrintTo(const FieldCase& c, std::ostream* os) { *os << c.name; }

class ImportFieldTest : public ::testing::TestWithParam<FieldCase> {};

// Taking the array by reference keeps its width in the type, so one template serves all four
// fields although their sizes differ.
template <size_t WIDTH>
std::string field_text(const char (&field)[WIDTH]) {
  return std::string(field, field_length(field));
}

TEST_P(ImportFieldTest, GivesTheStoredTextOrSaysWhatIsWrong) {
  const FieldCase& c = GetParam();
  NoteRecord note;
  // The filler is not zero, so a missing NUL shows: "Q1234" stored without its end would read back
  // with a 'U' (0x55) behind it and differ from the expected text.
  std::memset(&note, 0x55, sizeof note);
  const NoteRecord untouched = note;
  std::string problem, stored;
  // The field is read back after a refusal too, but `stored` is compared only when the text was to
  // be taken.
  switch (c.column) {
    case Column::SERIAL:
      problem = import_serial(c.text, note);
      stored = field_text(note.serial);
      break;
    case Column::FACE_VALUE:
      problem = import_face_value(c.text, note);
      stored = field_text(note.face_value);
      break;
    case Column::ISSUE_YEAR:
      problem = import_issue_year(c.text, note);
      stored = field_text(note.issue_year);
      break;
    case Column::ISSUE_MONTH:
      problem = import_issue_month(c.text, note);
      stored = field_text(note.issue_month);
      break;
  }
  // The row's own `problem` picks the branch, not the importer's answer, so a text wrongly taken
  // or wrongly refused fails on the first comparison.
  if (c.problem.empty()) {
    EXPECT_EQ(problem, "");
    EXPECT_EQ(stored, c.stored);
  } else {
    // The words are given in full once per kind; other cases name their start.
    EXPECT_EQ(problem.substr(0, c.problem.size()), c.problem) << problem;
    // The comparison spans the whole record, so a refusal that wrote into a neighbouring field
    // would fail as well.
    EXPECT_EQ(std::memcmp(&note, &untouched, sizeof note), 0) << "a refused text changed the note";
  }
}

// Without this name generator the cases would be numbered by their place in the table, and a row
// put in the middle would rename those after it.
INSTANTIATE_TEST_SUITE_P(Table, ImportFieldTest, ::testing::ValuesIn(FIELD_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A taken text fills its field, and every byte behind the field's NUL is
// zero: the record written is the same whatever the buffer held before.
TEST(ImportFields, ATakenTextLeavesNoRemnantBehindItsEnd) {
  NoteRecord note;
  std::memset(&note, 0x55, sizeof note);
  // ASSERT rather than EXPECT: after a refusal the field would still hold filler, and the
  // comparison of bytes below would say nothing more.
  ASSERT_EQ(import_serial("ab", note), "");
  ASSERT_EQ(import_face_value("25", note), "");
  ASSERT_EQ(import_issue_year("67", note), "");
  ASSERT_EQ(import_issue_month("1", note), "");
  // The 25 bytes are the serial's 13, the face value's 6 and 3 each for year and month. The length
  // is passed because a string built from the literal alone would end at the first NUL, after
  // "AB". Each field has its own literal so that a "\0" is not read together with the digits of
  // the next field as one octal escape.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(&note), sizeof note),
            std::string("AB\0\0\0\0\0\0\0\0\0\0\0"
                        "25\0\0\0\0"
                        "67\0"
                        "1\0\0",
                        25));
}

// Blanks and tabs drop out inside a name as well as around it, which is why "Face value" and "
// FACE\tVALUE " give one key. An underscore is no blank and é is not taken for e, so the last two
// names must not match.
TEST(ImportFields, HeaderNamesMatchWhateverTheirCaseAndBlanks) {
  EXPECT_EQ(import_column_key("Face value"), "facevalue");
  EXPECT_EQ(import_column_key(" FACE\tVALUE "), "facevalue");
  EXPECT_EQ(import_column_key("IssueMonth"), "issuemonth");
  EXPECT_NE(import_column_key("Face_value"), "facevalue");
  EXPECT_NE(import_column_key("S\xC3\xA9rial"), "serial");
}

}  // namespace
