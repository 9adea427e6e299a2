// The option parser as a table: each option alone and in combination, the
// forms a value can take, "--" and stray operands, and the one-line errors;
// then -C against real directories.
#include "app/command_line.h"

#include <gtest/gtest.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

// Feeds argument lists to command_line_parse and checks the mode, directories, period and error
// text that come back. Each table row runs as a test of its own, so one bad row does not hide the
// others. The text tests check the error line, usage and version strings, and the directory tests
// pass a parsed line on to command_line_enter_directories. That call moves the working directory
// of the whole process, so its fixture records the starting directory before each test and returns
// there afterwards.
struct ParseCase {
  // Becomes the last part of the test's name, so it must be unique in the table and hold only
  // letters, digits and underscores.
  const char* name;
  // The words after the program's name; the name itself is not among them.
  std::vector<std::string> arguments;
  // Compared only in rows whose line parses without an error.
  CommandMode mode;
  std::vector<std::string> directories;
  // 6 when no period is given. Compared in error rows too: "--period=2" without an export is an
  // error, yet 2 is still expected here.
  int period;
  const char* error;  // "" when the line is good
};

// Good lines come first, then those with an error. Values follow their option closely: in {"-C",
// "--check"} the second word is taken as a directory, so the mode stays PROGRAM, and in {"-hC",
// "x"} the h gives HELP while the C ending the cluster takes "x" from the next argument.
const ParseCase PARSE_CASES[] = {
    {"nothing_runs_the_program", {}, CommandMode::PROGRAM, {}, 6, ""},
    {"long_help", {"--help"}, CommandMode::HELP, {}, 6, ""},
    {"short_help", {"-h"}, CommandMode::HELP, {}, 6, ""},
    {"version", {"--version"}, CommandMode::VERSION, {}, 6, ""},
    {"check", {"--check"}, CommandMode::CHECK, {}, 6, ""},
    {"export_default_period", {"--export", "csv"}, CommandMode::EXPORT_CSV, {}, 6, ""},
    {"export_with_equals", {"--export=csv"}, CommandMode::EXPORT_CSV, {}, 6, ""},
    {"export_period_apart",
     {"--export", "csv", "--period", "1"},
     CommandMode::EXPORT_CSV,
     {},
     1,
     ""},
    {"period_before_export", {"--period=3", "--export=csv"}, CommandMode::EXPORT_CSV, {}, 3, ""},
    {"last_period_wins",
     {"--export=csv", "--period=2", "--period=5"},
     CommandMode::EXPORT_CSV,
     {},
     5,
     ""},
    {"directory_apart", {"-C", "reg", "--check"}, CommandMode::CHECK, {"reg"}, 6, ""},
    {"directory_attached", {"-Creg"}, CommandMode::PROGRAM, {"reg"}, 6, ""},
    {"directory_after_mode", {"--check", "-C", "/tmp"}, CommandMode::CHECK, {"/tmp"}, 6, ""},
    {"directories_in_order", {"-C", "a", "-C", "b/c"}, CommandMode::PROGRAM, {"a", "b/c"}, 6, ""},
    {"directory_named_like_an_option", {"-C", "--check"}, CommandMode::PROGRAM, {"--check"}, 6, ""},
    {"help_in_a_cluster", {"-hC", "x"}, CommandMode::HELP, {"x"}, 6, ""},
    {"help_wins_over_a_mode", {"--check", "--help"}, CommandMode::HELP, {}, 6, ""},
    {"version_wins_over_a_mode", {"--export=csv", "--version"}, CommandMode::VERSION, {}, 6, ""},
    {"double_dash_alone_ends_options", {"--check", "--"}, CommandMode::CHECK, {}, 6, ""},

    {"unknown_long",
     {"--frobnicate"},
     CommandMode::PROGRAM,
     {},
     6,
     "unknown option '--frobnicate'"},
    {"unknown_short", {"-x"}, CommandMode::PROGRAM, {}, 6, "unknown option '-x'"},
    {"unknown_inside_a_cluster", {"-hq"}, CommandMode::HELP, {}, 6, "unknown option '-q'"},
    {"no_abbreviations", {"--chec"}, CommandMode::PROGRAM, {}, 6, "unknown option '--chec'"},
    {"unknown_with_value", {"--mode=x"}, CommandMode::PROGRAM, {}, 6, "unknown option '--mode'"},
    {"operand", {"notes.dat"}, CommandMode::PROGRAM, {}, 6, "unexpected argument 'notes.dat'"},
    {"lone_dash", {"-"}, CommandMode::PROGRAM, {}, 6, "unexpected argument '-'"},
    {"operand_after_double_dash",
     {"--", "--check"},
     CommandMode::PROGRAM,
     {},
     6,
     "unexpected argument '--check'"},
    {"operand_after_a_mode",
     {"--check", "extra"},
     CommandMode::CHECK,
     {},
     6,
     "unexpected argument 'extra'"},
    {"error_reported_beside_help",
     {"--help", "--bogus"},
     CommandMode::HELP,
     {},
     6,
     "unknown option '--bogus'"},
    {"first_error_is_reported",
     {"-x", "--bogus"},
     CommandMode::PROGRAM,
     {},
     6,
     "unknown option '-x'"},
    {"directory_missing_value", {"-C"}, CommandMode::PROGRAM, {}, 6, "-C needs a directory"},
    {"export_missing_value", {"--export"}, CommandMode::PROGRAM, {}, 6, "--export needs a format"},
    {"export_unknown_format",
     {"--export", "xml"},
     CommandMode::PROGRAM,
     {},
     6,
     "export format 'xml' is not known (csv is)"},
    {"export_format_in_capitals",
     {"--export=CSV"},
     CommandMode::PROGRAM,
     {},
     6,
     "export format 'CSV' is not known (csv is)"},
    {"period_missing_value",
     {"--export=csv", "--period"},
     CommandMode::EXPORT_CSV,
     {},
     6,
     "--period needs a redemption month from 1 to 6"},
    {"period_zero",
     {"--export=csv", "--period=0"},
     CommandMode::EXPORT_CSV,
     {},
     6,
     "--period takes a redemption month from 1 to 6, not '0'"},
    {"period_seven",
     {"--export=csv", "--period", "7"},
     CommandMode::EXPORT_CSV,
     {},
     6,
     "--period takes a redemption month from 1 to 6, not '7'"},
    {"period_two_digits",
     {"--export=csv", "--period=06"},
     CommandMode::EXPORT_CSV,
     {},
     6,
     "--period takes a redemption month from 1 to 6, not '06'"},
    {"period_empty",
     {"--export=csv", "--period="},
     CommandMode::EXPORT_CSV,
     {},
     6,
     "--period takes a redemption month from 1 to 6, not ''"},
    {"period_without_export",
     {"--period=2"},
     CommandMode::PROGRAM,
     {},
     2,
     "--period goes with --export"},
    {"period_with_check",
     {"--check", "--period=2"},
     CommandMode::CHECK,
     {},
     2,
     "--period goes with --export"},
    {"check_and_export",
     {"--check", "--export=csv"},
     CommandMode::CHECK,
     {},
     6,
     "--check and --export cannot be used together"},
    {"flag_given_a_value", {"--check=yes"}, CommandMode::PROGRAM, {}, 6, "--check takes no value"},
};

// Google Test finds this by argument-dependent lookup, so it has to stay in the namespace of
// ParseCase. Without it a failing row would be printed as raw bytes.
void PrintTo(const ParseCase& c, std::ostream* os) { *os << c.name; }

class CommandLineParseTest : public ::testing::TestWithParam<ParseCase> {};

TEST_P(CommandLineParseTest, GivesTheModeTheDirectoriesAndTheFirstError) {
  const ParseCase& c = GetParam();
  CommandLine line = command_line_parse(c.arguments);
  // EXPECT rather than ASSERT, so a wrong message still lets the other fields be compared.
  EXPECT_EQ(line.error, c.error);
  // A line with an error is never run, so its mode only matters when good.
  if (line.error.empty()) {
    EXPECT_EQ(line.mode, c.mode);
  }
  // Directories and period are checked whether or not the line had an error.
  EXPECT_EQ(line.directories, c.directories);
  EXPECT_EQ(line.period, c.period);
}

// The lambda names each test after its row; without it the tests would be numbered, and inserting
// a row would rename those below it.
INSTANTIATE_TEST_SUITE_P(Table, CommandLineParseTest, ::testing::ValuesIn(PARSE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(CommandLineText, ErrorLineNamesTheProblemAndPointsAtHelp) {
  // Compares the whole line, which pins the program's name in front, the pointer to the help and
  // the single newline at the end.
  EXPECT_EQ(command_line_error_line(command_line_parse({"--frob"}).error),
            "savnotes: unknown option '--frob'; see 'savnotes --help'\n");
}

TEST(CommandLineText, UsageNamesEveryOptionAndVersionTheTablesMonths) {
  std::string usage = command_line_usage();
  // Options that take a value are looked for together with its placeholder, so the usage has to
  // show both side by side.
  for (const char* option :
       {"-C DIR", "--check", "--export csv", "--period N", "--help", "--version"})
    EXPECT_NE(usage.find(option), std::string::npos) << option;
  EXPECT_EQ(usage.back(), '\n');
  std::string version = command_line_version();
  // Searching backwards from position 0 can match only at the very start, so this tests for a
  // prefix.
  EXPECT_EQ(version.rfind("savnotes ", 0), 0u);
  EXPECT_NE(version.find("Nov 1991 to Apr 1992\n"), std::string::npos);
}

// -C is entered for real; each test goes back to where it started.
class EnterDirectoriesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_NE(getcwd(start_, sizeof start_), nullptr);
    // mkdtemp writes the chosen name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/savnotes-cd-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    base_ = pattern;
    ASSERT_EQ(mkdir((base_ + "/inner").c_str(), 0755), 0);
  }
  void TearDown() override {
    // Leaves the test's directory before removing it, so the next test does not start in one that
    // is gone.
    ASSERT_EQ(chdir(start_), 0);
    // The inner directory goes first, since rmdir removes only empty directories.
    rmdir((base_ + "/inner").c_str());
    rmdir(base_.c_str());
  }
  // Gives "" when getcwd fails, which matches none of the paths the tests expect.
  std::string cwd() {
    char here[PATH_MAX];
    return getcwd(here, sizeof here) ? here : "";
  }

  char start_[PATH_MAX] = {};
  std::string base_;
};

// "inner" is relative and was made under base_, so the second step succeeds only if the first has
// already been taken.
TEST_F(EnterDirectoriesTest, EachDirectoryIsEnteredFromTheOneBefore) {
  std::string error;
  ASSERT_TRUE(
      command_line_enter_directories(command_line_parse({"-C", base_, "-C", "inner"}), error));
  EXPECT_EQ(error, "");
  char resolved[PATH_MAX];
  // getcwd reports a path free of symbolic links, while /tmp is itself a link on some systems, so
  // the expected path is resolved the same way.
  ASSERT_NE(realpath((base_ + "/inner").c_str(), resolved), nullptr);
  EXPECT_EQ(cwd(), resolved);
}

TEST_F(EnterDirectoriesTest, AMissingDirectoryIsOneLineAndNothingAfterItIsEntered) {
  std::string error;
  // The second directory exists and could be entered, so still being at the start afterwards shows
  // that the first failure ended the walk.
  EXPECT_FALSE(command_line_enter_directories(
      command_line_parse({"-C", base_ + "/absent", "-C", base_}), error));
  EXPECT_EQ(error, "cannot work in '" + base_ + "/absent': No such file or directory");
  EXPECT_EQ(cwd(), start_);
}

TEST_F(EnterDirectoriesTest, AFileIsNoDirectory) {
  // A path that exists but is a plain file, which gives a different system error from a missing
  // one.
  std::string file = base_ + "/inner/plain";
  FILE* f = fopen(file.c_str(), "w");
  ASSERT_NE(f, nullptr);
  fclose(f);
  std::string error;
  EXPECT_FALSE(command_line_enter_directories(command_line_parse({"-C", file}), error));
  EXPECT_EQ(error, "cannot work in '" + file + "': Not a directory");
  // The file has to go before TearDown, whose rmdir cannot remove a directory that still holds
  // something.
  unlink(file.c_str());
}

}  // namespace
