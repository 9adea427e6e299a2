// The option parser as a table: each option alone and in combination, the
// forms a value can take, "--" and stray operands, and the one-line errors;
// then -C against real directories.
#include "app/command_line/command_line.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "valuation/values/redemption_values.h"

namespace {

// The clock's month for every case: what --month takes up to and the
// export's month when none is given.
constexpr CalendarMonth NOW = CalendarMonth::of(2026, 7);

// One row pairs an argument list with the fields expected in the CommandLine that comes back.
// Everything but the mode is compared on rows with an error too, so such a row must state what the
// parser had gathered: "period_without_export" expects the month of period 2 beside its error.
struct ParseCase {
  // Becomes the last part of the test's name, so GoogleTest needs it unique within the table and
  // made of letters, digits and underscores.
  const char* name;
  // The program's own name is left out; an empty list is a run without arguments.
  std::vector<std::string> arguments;
  CommandMode mode;
  // In command-line order and as typed: whatever follows -C is a directory, even "--check".
  std::vector<std::string> directories;
  // Stays NOW when no month is given or the value is refused, as with "--period=0". In
  // "month_and_period" it is the value of --month, which stands later on the line than --period.
  CalendarMonth month;  // of the export
  // The whole message without the "savnotes: " in front and the pointer to --help behind, which
  // command_line_error_line adds.
  const char* error;    // "" when the line is good
  // The import's file and whether it allows duplicates.
  std::string import_file = "";
  // This field and the one before it have defaults, so a row that has nothing to do with imports
  // can end at its error. A row that sets this one has to spell out import_file first, as
  // "duplicates_without_import" does with "".
  bool allow_duplicates = false;
};

// Fields are filled by position, so a new member of ParseCase belongs at the end with a default,
// or each row has to change. Periods 1 to 6 stand for Nov 1991 to Apr 1992, which makes
// period_month('3') Jan 1992. The upper limit in the --month messages is NOW: 2026-07 is accepted
// and 2026-08 refused, and a different NOW means editing those texts as well.
const ParseCase PARSE_CASES[] = {
    {"nothing_runs_the_program", {}, CommandMode::PROGRAM, {}, NOW, ""},
    {"long_help", {"--help"}, CommandMode::HELP, {}, NOW, ""},
    {"short_help", {"-h"}, CommandMode::HELP, {}, NOW, ""},
    {"version", {"--version"}, CommandMode::VERSION, {}, NOW, ""},
    {"check", {"--check"}, CommandMode::CHECK, {}, NOW, ""},
    {"export_default_period", {"--export", "csv"}, CommandMode::EXPORT_CSV, {}, NOW, ""},
    {"export_with_equals", {"--export=csv"}, CommandMode::EXPORT_CSV, {}, NOW, ""},
    {"export_period_apart",
     {"--export", "csv", "--period", "1"},
     CommandMode::EXPORT_CSV,
     {},
     period_month('1'),
     ""},
    {"period_before_export",
     {"--period=3", "--export=csv"},
     CommandMode::EXPORT_CSV,
     {},
     period_month('3'),
     ""},
    {"last_period_wins",
     {"--export=csv", "--period=2", "--period=5"},
     CommandMode::EXPORT_CSV,
     {},
     period_month('5'),
     ""},
    {"directory_apart", {"-C", "reg", "--check"}, CommandMode::CHECK, {"reg"}, NOW, ""},
    {"directory_attached", {"-Creg"}, CommandMode::PROGRAM, {"reg"}, NOW, ""},
    {"directory_after_mode", {"--check", "-C", "/tmp"}, CommandMode::CHECK, {"/tmp"}, NOW, ""},
    {"directories_in_order", {"-C", "a", "-C", "b/c"}, CommandMode::PROGRAM, {"a", "b/c"}, NOW, ""},
    {"directory_named_like_an_option",
     {"-C", "--check"},
     CommandMode::PROGRAM,
     {"--check"},
     NOW,
     ""},
    {"help_in_a_cluster", {"-hC", "x"}, CommandMode::HELP, {"x"}, NOW, ""},
    {"help_wins_over_a_mode", {"--check", "--help"}, CommandMode::HELP, {}, NOW, ""},
    {"version_wins_over_a_mode", {"--export=csv", "--version"}, CommandMode::VERSION, {}, NOW, ""},
    {"double_dash_alone_ends_options", {"--check", "--"}, CommandMode::CHECK, {}, NOW, ""},

    {"unknown_long",
     {"--frobnicate"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "unknown option '--frobnicate'"},
    {"unknown_short", {"-x"}, CommandMode::PROGRAM, {}, NOW, "unknown option '-x'"},
    {"unknown_inside_a_cluster", {"-hq"}, CommandMode::HELP, {}, NOW, "unknown option '-q'"},
    {"no_abbreviations", {"--chec"}, CommandMode::PROGRAM, {}, NOW, "unknown option '--chec'"},
    {"unknown_with_value", {"--mode=x"}, CommandMode::PROGRAM, {}, NOW, "unknown option '--mode'"},
    {"operand", {"notes.dat"}, CommandMode::PROGRAM, {}, NOW, "unexpected argument 'notes.dat'"},
    {"lone_dash", {"-"}, CommandMode::PROGRAM, {}, NOW, "unexpected argument '-'"},
    {"operand_after_double_dash",
     {"--", "--check"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "unexpected argument '--check'"},
    {"operand_after_a_mode",
     {"--check", "extra"},
     CommandMode::CHECK,
     {},
     NOW,
     "unexpected argument 'extra'"},
    {"error_reported_beside_help",
     {"--help", "--bogus"},
     CommandMode::HELP,
     {},
     NOW,
     "unknown option '--bogus'"},
    {"first_error_is_reported",
     {"-x", "--bogus"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "unknown option '-x'"},
    {"directory_missing_value", {"-C"}, CommandMode::PROGRAM, {}, NOW, "-C needs a directory"},
    {"export_missing_value",
     {"--export"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "--export needs a format"},
    {"export_unknown_format",
     {"--export", "xml"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "export format 'xml' is not known (csv is)"},
    {"export_format_in_capitals",
     {"--export=CSV"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "export format 'CSV' is not known (csv is)"},
    {"period_missing_value",
     {"--export=csv", "--period"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--period needs a redemption month from 1 to 6"},
    {"period_zero",
     {"--export=csv", "--period=0"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--period takes a redemption month from 1 to 6, not '0'"},
    {"period_seven",
     {"--export=csv", "--period", "7"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--period takes a redemption month from 1 to 6, not '7'"},
    {"period_two_digits",
     {"--export=csv", "--period=06"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--period takes a redemption month from 1 to 6, not '06'"},
    {"period_empty",
     {"--export=csv", "--period="},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--period takes a redemption month from 1 to 6, not ''"},
    {"period_without_export",
     {"--period=2"},
     CommandMode::PROGRAM,
     {},
     period_month('2'),
     "--period goes with --export"},
    {"period_with_check",
     {"--check", "--period=2"},
     CommandMode::CHECK,
     {},
     period_month('2'),
     "--period goes with --export"},
    {"check_and_export",
     {"--check", "--export=csv"},
     CommandMode::CHECK,
     {},
     NOW,
     "--check and --export cannot be used together"},
    {"export_month", {"--export=csv", "--month", "2026-07"}, CommandMode::EXPORT_CSV, {}, NOW, ""},
    {"export_first_month",
     {"--month=1991-11", "--export=csv"},
     CommandMode::EXPORT_CSV,
     {},
     CalendarMonth::of(1991, 11),
     ""},
    {"export_month_after_2000",
     {"--export=csv", "--month=2012-02"},
     CommandMode::EXPORT_CSV,
     {},
     CalendarMonth::of(2012, 2),
     ""},
    {"month_before_the_table",
     {"--export=csv", "--month=1991-10"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--month takes a month from 1991-11 to 2026-07 as YYYY-MM, not '1991-10'"},
    {"month_after_this_one",
     {"--export=csv", "--month=2026-08"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--month takes a month from 1991-11 to 2026-07 as YYYY-MM, not '2026-08'"},
    {"month_in_another_form",
     {"--export=csv", "--month=7/2026"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--month takes a month from 1991-11 to 2026-07 as YYYY-MM, not '7/2026'"},
    {"month_thirteen",
     {"--export=csv", "--month=2020-13"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--month takes a month from 1991-11 to 2026-07 as YYYY-MM, not '2020-13'"},
    {"month_missing_value",
     {"--export=csv", "--month"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--month needs a redemption month as YYYY-MM"},
    {"month_without_export",
     {"--month=2020-01"},
     CommandMode::PROGRAM,
     {},
     CalendarMonth::of(2020, 1),
     "--month goes with --export"},
    {"month_and_period",
     {"--export=csv", "--period=3", "--month=2020-01"},
     CommandMode::EXPORT_CSV,
     {},
     CalendarMonth::of(2020, 1),
     "--period and --month cannot be used together"},
    {"flag_given_a_value",
     {"--check=yes"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "--check takes no value"},

    // The import's file is the one operand the program takes, wherever it
    // stands; "-" is standard input, and after "--" a name may look like
    // an option.
    {"import", {"--import", "csv", "notes.csv"}, CommandMode::IMPORT_CSV, {}, NOW, "", "notes.csv"},
    {"import_file_first",
     {"backup.csv", "-C", "reg", "--import=csv", "--allow-duplicates"},
     CommandMode::IMPORT_CSV,
     {"reg"},
     NOW,
     "",
     "backup.csv",
     true},
    {"import_from_standard_input",
     {"--import=csv", "-"},
     CommandMode::IMPORT_CSV,
     {},
     NOW,
     "",
     "-"},
    {"import_file_after_dashes",
     {"--import", "csv", "--", "--check"},
     CommandMode::IMPORT_CSV,
     {},
     NOW,
     "",
     "--check"},
    {"import_without_a_file",
     {"--import", "csv"},
     CommandMode::IMPORT_CSV,
     {},
     NOW,
     "--import needs a file to read ('-' for standard input)"},
    {"import_of_two_files",
     {"--import", "csv", "a.csv", "b.csv"},
     CommandMode::IMPORT_CSV,
     {},
     NOW,
     "unexpected argument 'b.csv'",
     "a.csv"},
    {"import_unknown_format",
     {"--import", "xlsx", "a.xlsx"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "import format 'xlsx' is not known (csv is)"},
    {"import_and_export",
     {"--export=csv", "--import=csv", "a.csv"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "--export and --import cannot be used together",
     "a.csv"},
    {"check_and_import",
     {"--import=csv", "a.csv", "--check"},
     CommandMode::CHECK,
     {},
     NOW,
     "--check and --import cannot be used together",
     "a.csv"},
    {"import_with_a_month",
     {"--import=csv", "a.csv", "--month=2020-01"},
     CommandMode::IMPORT_CSV,
     {},
     CalendarMonth::of(2020, 1),
     "--month goes with --export",
     "a.csv"},
    {"duplicates_without_import",
     {"--allow-duplicates"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "--allow-duplicates goes with --import",
     "",
     true},
    {"a_file_without_import",
     {"--export=csv", "a.csv"},
     CommandMode::EXPORT_CSV,
     {},
     NOW,
     "unexpected argument 'a.csv'"},
    // Of two bad arguments the first is named, whatever kinds they are.
    {"stray_operand_before_a_bad_option",
     {"extra", "--bogus"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "unexpected argument 'extra'"},
    {"bad_option_before_a_stray_operand",
     {"--bogus", "extra"},
     CommandMode::PROGRAM,
     {},
     NOW,
     "unknown option '--bogus'"},
    {"help_beside_an_import_without_a_file",
     {"--import=csv", "--help"},
     CommandMode::HELP,
     {},
     NOW,
     ""},
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be shown as a dump of the struct's bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

// Adds nothing to the base; it ties the rows' type to a suite name of its own, under which TEST_P
// and the instantiation below meet.
class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

// Uses EXPECT throughout, so one run of a bad row shows each field that differs and not just the
// first.
TEST_P(CommandLineParseTest, GivesTheModeTheDirectoriesAndTheFirstError) {
  const ParseCase& c = GetParam();
  // The month is passed in instead of being read from the clock, so the limits of --month stay the
  // same whenever the tests run.
  CommandLine line = command_line_parse(c.arguments, NOW);
  EXPECT_EQ(line.error, c.error);
  // A line with an error is never run, so its mode only matters when good.
  if (line.error.empty()) {
    EXPECT_EQ(line.mode, c.mode);
  }
  EXPECT_EQ(line.directories, c.directories);
  // Holds for error rows as well: a valid --month or --period is stored before the check that it
  // goes with --export fails the line.
  EXPECT_EQ(line.month, c.month);
  // With two files the first is kept and the second is the error: "a.csv b.csv" leaves "a.csv"
  // here. Without an import the operand is refused and this stays empty.
  EXPECT_EQ(line.import_file, c.import_file);
  EXPECT_EQ(line.allow_duplicates, c.allow_duplicates);
}

// The lambda puts the row's name into the test's name, as in
// Table/CommandLineParseTest.<test>/long_help; by default it would be the row's index, which
// shifts when a row is inserted.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineParseTest, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineText, ErrorLineNamesTheProblemAndPointsAtHelp) {
  // Feeds the parser's own message into the formatter, so the two are held together: prefix,
  // message, hint and the line end.
  EXPECT_EQ(command_line_error_line(command_line_parse({"--frob"}, NOW).error),
            "savnotes: unknown option '--frob'; see 'savnotes --help'\n");
}

// An argument is echoed with every byte a terminal would obey rather than
// show written as \xNN: C0 controls, DEL, C1 controls, and bytes of no
// well-formed UTF-8 character. Characters that are well formed stay as
// they are, and so does the text around an escape.
struct EchoCase {
  const char* name;
  std::vector<std::string> arguments;
  // Backslashes are doubled here: "\\x1b" is the four visible characters expected in place of the
  // one byte 0x1B.
  const char* error;
};

// The UTF-8 rows sit at the edges of what is well formed. C2 9B decodes to (2 << 6) | 0x1B =
// U+009B, a C1 control, so both bytes are escaped, while C2 A0 is U+00A0, just past the C1 range,
// and stays. C0 AF would be "/" in two bytes, ED A0 80 is U+D800 and F4 90 80 80 is U+110000. The
// --month literal is split before "31m" because a hex escape takes in all hex digits that follow
// it.
const EchoCase ECHO_CASES[] = {
    {"unknown_long_option", {"--\x1b[2J"}, "unknown option '--\\x1b[2J'"},
    {"extra_argument", {"a\nb\r\a\t"}, "unexpected argument 'a\\x0ab\\x0d\\x07\\x09'"},
    {"argument_after_dashes",
     {"--", "\x1b]0;title\x07"},
     "unexpected argument '\\x1b]0;title\\x07'"},
    {"export_format_with_del",
     {"--export=c\x7fsv"},
     "export format 'c\\x7fsv' is not known (csv is)"},
    {"period_value",
     {"--export=csv", "--period", "\x1b"},
     "--period takes a redemption month from 1 to 6, not '\\x1b'"},
    {"month_value_c1_csi",
     {"--export=csv",
      "--month=\xc2\x9b"
      "31m"},
     "--month takes a month from 1991-11 to 2026-07 as YYYY-MM, not '\\xc2\\x9b31m'"},
    {"stray_bytes", {"\xff\x80x"}, "unexpected argument '\\xff\\x80x'"},
    {"sequence_cut_short", {"x\xe2\x82"}, "unexpected argument 'x\\xe2\\x82'"},
    {"overlong_slash", {"\xc0\xaf"}, "unexpected argument '\\xc0\\xaf'"},
    {"surrogate", {"\xed\xa0\x80"}, "unexpected argument '\\xed\\xa0\\x80'"},
    {"past_the_last_code_point",
     {"\xf4\x90\x80\x80"},
     "unexpected argument '\\xf4\\x90\\x80\\x80'"},
    {"well_formed_text_kept", {"Néß½ €𝄞"}, "unexpected argument 'Néß½ €𝄞'"},
    {"no_break_space_kept", {"\xc2\xa0"}, "unexpected argument '\xc2\xa0'"},
    {"short_option_named_whole", {"-é"}, "unknown option '-é'"},
    {"short_option_control", {"-\x1b"}, "unknown option '-\\x1b'"},
    {"short_option_stray_byte", {"-\xe9"}, "unknown option '-\\xe9'"},
};

// Needed beside the overload for ParseCase, since the lookup goes by the type of the row.
void PrintTo(const EchoCase& c, std::ostream* os) { *os << c.name; }

// A suite apart from the parse cases, which lets both instantiations use the prefix "Table" and
// both tables reuse row names.
class CommandLineEchoTest : public ::testing::TestWithParam<EchoCase> {};

TEST_P(CommandLineEchoTest, ShowsWhatTheTerminalWouldObeyAsEscapes) {
  // Reads the error straight from the parser, which shows that the escaping is done there and not
  // left to command_line_error_line.
  EXPECT_EQ(command_line_parse(GetParam().arguments, NOW).error, GetParam().error);
}

INSTANTIATE_TEST_SUITE_P(Table, CommandLineEchoTest, ::testing::ValuesIn(ECHO_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineText, UsageNamesEveryOptionAndVersionTheTablesMonths) {
  // Takes the month because the usage text states the range --month accepts, which ends at NOW.
  std::string usage = command_line_usage(NOW);
  // Looks for each piece anywhere in the text, so order and layout may change freely; the streamed
  // option tells which one is missing.
  for (const char* option :
       {"-C DIR", "--check", "--export csv", "--period N", "--month YYYY-MM", "1991-11 to 2026-07",
        "--import csv", "--allow-duplicates", "FILE", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.back(), '\n');
  std::string version = command_line_version();
  // rfind from position 0 can match nowhere but at the start, so this is a "starts with" test.
  // What follows the name on that line is left open, and a new version number does not break the
  // test.
  EXPECT_EQ(version.rfind("savnotes ", 0), 0u);
  // Compares everything after the first line end, exactly.
  EXPECT_EQ(version.substr(version.find('\n') + 1),
            "redemption values for Nov 1991 on:\n"
            "  Nov 1991 to Apr 1992 built in\n"
            "  May 1992 to May 2019 as the U.S. Treasury published them\n"
            "    (data/treasury: savings-notes.asc, sb199205.asc, sb201812.asc)\n"
            "  after May 2019 each note's final value\n");
}

// -C is entered for real; each test goes back to where it started.
class EnterDirectoriesTest : public ::testing::Test {
 protected:
  // A failed ASSERT here skips the test's body, but GoogleTest still calls TearDown.
  void SetUp() override {
    // Taken before anything can move the process, as TearDown returns here.
    ASSERT_NE(getcwd(start_, sizeof start_), nullptr);
    // Must be a writable array: mkdtemp replaces the six X's in place to make a name not yet in
    // use, and base_ is copied from it afterwards.
    char pattern[] = "/tmp/savnotes-cd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_EQ(mkdir((base_ + "/inner").c_str(), 0755), 0);
  }
  // Leaves the tree before deleting it. The working directory belongs to the whole process, so
  // later tests would otherwise start in a removed one. rmdir takes only empty directories, hence
  // inner before its parent, and a test that puts a file there has to delete it itself.
  void TearDown() override {
    ASSERT_EQ(chdir(start_), 0);
    rmdir((base_ + "/inner").c_str());
    rmdir(base_.c_str());
  }
  // Gives "" when getcwd fails, so a comparison fails plainly instead of a string being built from
  // a null pointer.
  std::string cwd() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? here : "";
  }

  char start_[PATH_MAX] = {};
  // Absolute and without a trailing slash; tests append "/inner" or "/absent" to it.
  std::string base_;
};

// "inner" is relative and exists under base_, so it can be entered only if the first -C has taken
// effect by then.
TEST_F(EnterDirectoriesTest, EachDirectoryIsEnteredFromTheOneBefore) {
  std::string error;
  // ASSERT, because the check of the working directory below means nothing if entering failed.
  ASSERT_TRUE(
      command_line_enter_directories(command_line_parse({"-C", base_, "-C", "inner"}, NOW), error));
  EXPECT_EQ(error, "");
  char resolved[PATH_MAX];
  // getcwd reports a path free of symbolic links, and /tmp is a link on some systems, so the
  // expected path is resolved the same way before the comparison.
  ASSERT_NE(realpath((base_ + "/inner").c_str(), resolved), nullptr);
  EXPECT_EQ(cwd(), resolved);
}

// The second directory, base_, does exist and could be entered, so ending up in start_ proves that
// the walk stopped at the first failure.
TEST_F(EnterDirectoriesTest, AMissingDirectoryIsOneLineAndNothingAfterItIsEntered) {
  std::string error;
  EXPECT_FALSE(command_line_enter_directories(
      command_line_parse({"-C", base_ + "/absent", "-C", base_}, NOW), error));
  // The part after the colon is the system's text for ENOENT.
  EXPECT_EQ(error, "cannot work in '" + base_ + "/absent': No such file or directory");
  EXPECT_EQ(cwd(), start_);
}

TEST_F(EnterDirectoriesTest, ADirectoryNameIsEchoedWithItsControlBytesEscaped) {
  std::string error;
  // The directory does not exist, so the name gets echoed. ESC is escaped as a control and the
  // lone 0x9B as a byte of no well-formed character, while "[31mred" between them stays as it is.
  EXPECT_FALSE(command_line_enter_directories(
      command_line_parse({"-C", base_ + "/\x1b[31mred\x9b"}, NOW), error));
  EXPECT_EQ(error, "cannot work in '" + base_ + "/\\x1b[31mred\\x9b': No such file or directory");
}

TEST_F(EnterDirectoriesTest, AFileIsNoDirectory) {
  std::string file = base_ + "/inner/plain";
  // Only the file's existence matters, so it is created empty and closed at once.
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::string error;
  EXPECT_FALSE(command_line_enter_directories(command_line_parse({"-C", file}, NOW), error));
  // The path exists but is a regular file, so the reason is that of ENOTDIR and differs from the
  // one for a missing directory.
  EXPECT_EQ(error, "cannot work in '" + file + "': Not a directory");
  // Without this, rmdir in TearDown would fail on inner and then on base_. The checks above are
  // EXPECTs, so this line is reached even when they fail.
  unlink(file.c_str());
}

}  // namespace
