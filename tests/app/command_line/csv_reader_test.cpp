// The CSV reader as a table of inputs and what it reads from each, rows and
// errors in one text, every input also fed byte by byte and split at every
// place, which must read the same; then a row at the length limit and one
// past it.
#include "app/command_line/csv_reader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Rows as "3:[a][b]", errors as "3!1 QUOTE_IN_FIELD", one a line.
class Transcript : public CsvSink {
 public:
  void csv_row(int64_t line, const std::vector<std::string_view>& fields) override {
    text += std::to_string(line) + ":";
    for (std::string_view field : fields) {
      text += '[';
      text += field;
      text += ']';
    }
    text += "\n";
  }
  void csv_error(const CsvError& error) override {
    static const char* const NAMES[] = {"UNCLOSED_QUOTE", "TEXT_AFTER_QUOTE",
                                        "QUOTE_IN_FIELD", "LONE_CARRIAGE_RETURN",
                                        "NOT_UTF8",       "ROW_TOO_LONG"};
    text += std::to_string(error.line) + "!" + std::to_string(error.field) + " " +
            NAMES[static_cast<int>(error.problem)] + "\n";
  }
  std::string text;
};

// The input fed in the pieces that `cuts` (ascending places) make.
std::string read_in_pieces(const std::string& input, const std::vector<size_t>& cuts) {
  Transcript transcript;
  CsvReader reader(transcript);
  size_t from = 0;
  for (size_t cut : cuts) {
    reader.feed(input.data() + from, cut - from);
    from = cut;
  }
  reader.feed(input.data() + from, input.size() - from);
  reader.finish();
  return transcript.text;
}

struct ReadCase {
  const char* name;
  std::string input;
  std::string read;
};

const ReadCase READ_CASES[] = {
    {"lf_line_ends", "a,b\nc,d\n", "1:[a][b]\n2:[c][d]\n"},
    {"crlf_and_no_last_line_end", "a,b\r\nc,d", "1:[a][b]\n2:[c][d]\n"},
    {"quoted_fields_with_commas_quotes_and_line_ends",
     "\"x,y\",\"he said \"\"hi\"\"\",\"two\r\nlines\nthree\"\nnext\n",
     "1:[x,y][he said \"hi\"][two\r\nlines\nthree]\n4:[next]\n"},
    {"empty_fields_and_a_quoted_empty_row", ",,\n\"\"\n\"\",x\n", "1:[][][]\n2:[]\n3:[][x]\n"},
    {"empty_lines_are_no_rows", "\n\r\na\n\nb\n\n", "3:[a]\n5:[b]\n"},
    {"blanks_are_kept", " a , b \n", "1:[ a ][ b ]\n"},
    {"byte_order_mark_at_the_start",
     "\xEF\xBB\xBF"
     "a,b\n",
     "1:[a][b]\n"},
    {"byte_order_mark_alone", "\xEF\xBB\xBF", ""},
    {"byte_order_mark_later_is_text", "a\n\xEF\xBB\xBF\n", "1:[a]\n2:[\xEF\xBB\xBF]\n"},
    {"half_a_byte_order_mark", "\xEF\xBBx\n", "1!0 NOT_UTF8\n"},
    {"utf8_text", "N\xC3\xA9\xC3\x9F\xC2\xBD,\xE2\x98\xBA,\xF0\x9F\x98\x80\n",
     "1:[N\xC3\xA9\xC3\x9F\xC2\xBD][\xE2\x98\xBA][\xF0\x9F\x98\x80]\n"},
    {"nul_bytes_are_text", std::string("a\0b,c\n", 6), std::string("1:[a\0b][c]\n", 11)},
    {"unclosed_quote", "a,\"b\nc\nd,e\n", "1!1 UNCLOSED_QUOTE\n"},
    {"text_after_a_closing_quote", "\"a\"b,c\nd\n", "1!0 TEXT_AFTER_QUOTE\n2:[d]\n"},
    {"quote_inside_an_unquoted_field", "x,ab\"c,d\ne\n", "1!1 QUOTE_IN_FIELD\n2:[e]\n"},
    {"carriage_return_alone", "a\rb,c\nd\n", "1!0 LONE_CARRIAGE_RETURN\n2:[d]\n"},
    {"carriage_return_after_a_quote", "\"a\"\rb\nd\n", "1!0 LONE_CARRIAGE_RETURN\n2:[d]\n"},
    {"carriage_return_at_the_end", "a,b\r", "1!1 LONE_CARRIAGE_RETURN\n"},
    {"carriage_return_inside_quotes_is_text", "\"a\rb\"\n", "1:[a\rb]\n"},
    {"bytes_that_are_not_utf8", "ok,\xC3\x28\nx\n", "1!1 NOT_UTF8\n2:[x]\n"},
    {"an_overlong_slash", "\xC0\xAF\n", "1!0 NOT_UTF8\n"},
    {"a_surrogate", "a,b,\xED\xA0\x80\n", "1!2 NOT_UTF8\n"},
    {"past_the_last_character", "\xF4\x90\x80\x80\n", "1!0 NOT_UTF8\n"},
    {"a_character_cut_short_at_the_end", "\xE2\x98", "1!0 NOT_UTF8\n"},
    {"only_the_first_problem_of_a_row", "\"a\"b,c\"d,\xFF\n", "1!0 TEXT_AFTER_QUOTE\n"},
    {"lines_counted_inside_quotes", "a,\"1\n2\n3\"\n\"x\ny\"z\nlast\n",
     "1:[a][1\n2\n3]\n4!0 TEXT_AFTER_QUOTE\n6:[last]\n"},
};

void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }

class CsvReaderTest : public ::testing::TestWithParam<ReadCase> {};

TEST_P(CsvReaderTest, ReadsTheSameInAnyPieces) {
  const ReadCase& c = GetParam();
  EXPECT_EQ(read_in_pieces(c.input, {}), c.read);
  std::vector<size_t> every_byte;
  for (size_t i = 1; i < c.input.size(); ++i) every_byte.push_back(i);
  EXPECT_EQ(read_in_pieces(c.input, every_byte), c.read) << "fed byte by byte";
  for (size_t cut = 1; cut < c.input.size(); ++cut)
    EXPECT_EQ(read_in_pieces(c.input, {cut}), c.read) << "split at " << cut;
}

INSTANTIATE_TEST_SUITE_P(Table, CsvReaderTest, ::testing::ValuesIn(READ_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of exactly the limit is read; one byte more is an error, and the
// reader goes on with the next row. Commas and quotes count as the row's
// bytes, so that a row of commas is bounded too.
TEST(CsvReaderLimit, ARowPastTheLimitIsAnErrorAndTheNextRowIsRead) {
  std::string at_limit = "\"" + std::string(CSV_ROW_LIMIT - 4, 'x') + "\",y";
  ASSERT_EQ(at_limit.size(), CSV_ROW_LIMIT);
  EXPECT_EQ(read_in_pieces(at_limit + "\r\nnext\n", {}),
            "1:[" + std::string(CSV_ROW_LIMIT - 4, 'x') + "][y]\n2:[next]\n");
  for (const std::string& past : {at_limit + "z", std::string(CSV_ROW_LIMIT + 1, ',')}) {
    EXPECT_EQ(read_in_pieces(past + "\nnext\n", {}).substr(0, 2), "1!") << past.substr(0, 8);
    EXPECT_NE(read_in_pieces(past + "\nnext\n", {}).find(" ROW_TOO_LONG\n2:[next]\n"),
              std::string::npos);
  }
}

}  // namespace
