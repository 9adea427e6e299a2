// `savnotes --import csv` as the real program runs it: a register with a
// note typed in lower case at the entry dialog exported, imported into an
// empty directory and exported again, byte for byte, and printed alike; the
// same file from standard input and imported twice; bad files, one of them
// a line of a gibibyte, told with their status and changing nothing; and
// the refusal beside a full-screen copy.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "e2e_checks.h"
#include "register_files.h"
#include "tmux_session.h"

namespace {

// Ends in a bare newline, so a row can be appended directly. Exported rows are parted by \r\n
// instead, and the tests import both kinds.
const char* const HEADER = "Serial,Face value,Issue year,Issue month\n";

// Reads the bytes as they are, with no newline translation. A file that cannot be opened gives an
// empty string and no error, so a caller that needs the file must check for that.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void write_file(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// Maps each name in the directory to its bytes. Comparing two of these maps catches a file added,
// removed or altered, which is how the tests show that a run changed nothing.
std::map<std::string, std::string> contents(const TempDir& dir) {
  std::map<std::string, std::string> all;
  for (const std::string& name : dir.entries()) all[name] = dir.read(name);
  return all;
}

ProcessResult run_savnotes(const std::vector<std::string>& arguments, const std::string& dir) {
  std::vector<std::string> argv{savnotes_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, dir, false);
}

// A shell line run in `dir`, savnotes named by $SAVNOTES.
ProcessResult run_shell(const std::string& line, const std::string& dir) {
  // The path goes in single quotes, so spaces in it do no harm but a single quote would end it
  // early. Lines that pipe into savnotes put it last, because a pipeline's status is that of its
  // last command.
  std::string script = "SAVNOTES='";
  script += savnotes_binary();
  script += "'; " + line;
  return run_program({"/bin/sh", "-c", script}, dir, false);
}

// Searches row by row, so text that wraps from one row to the next is not found.
bool shows(const PaneCapture& pane, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (pane.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

// Every face value and issue month, the four years, a serial of twelve
// characters and one of code page 437 letters ("Néß½"), one serial in two
// months and one note twice.
void lay_out_notes(const std::string& dir) {
  // Indexed by month % 9 below: months 1 to 8 take "50" to "10000", month 9 takes "25", and 10 to
  // 12 start again at "50". Twelve months thus cover all nine values.
  static const char* const FACES[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  std::vector<NoteFields> notes;
  for (int month = 1; month <= 12; ++month) {
    std::string serial = "M";
    serial += std::to_string(month);
    notes.push_back(
        {serial, FACES[month % 9], std::to_string(67 + month % 4), std::to_string(month)});
  }
  // Twelve characters is the longest serial the import takes; the table of bad files below has one
  // of thirteen refused.
  notes.push_back({"ABCDEFGHIJKL", "10000", "70", "10"});
  notes.push_back({"N\x82\xE1\xAB", "75", "69", "3"});
  // The same serial in two months must come back as two notes, so a serial alone does not make a
  // row a duplicate.
  notes.push_back({"TWO", "200", "68", "2"});
  notes.push_back({"TWO", "200", "68", "9"});
  // Two identical notes must both survive the round trip: rows of one file are not skipped for
  // being equal to each other, only for being registered before the import.
  notes.push_back({"TWICE", "50", "69", "7"});
  notes.push_back({"TWICE", "50", "69", "7"});
  write_register(dir, notes);
}

// Prints the all-notes report of the register in `dir` for the month key,
// typing a note in lower case first when `typed` is given; printer.txt.
std::string print_all_notes(const std::string& dir, const std::string& typed) {
  // Runs in the caller's directory, so the register laid out there is the one printed and
  // printer.txt stays there after the session ends.
  SessionOptions options;
  options.directory = dir;
  TmuxSession session(options);
  PaneCapture pane;
  // The function returns a string, and gtest's ASSERT macros work only in functions returning
  // void. EXPECT is used throughout, so a failed step is recorded and the later keys are still
  // sent.
  EXPECT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  if (!typed.empty()) {
    session.send_keys({"s"});
    EXPECT_TRUE(
        session.wait_for([](const PaneCapture& p) { return shows(p, "E  (Enter"); }, &pane));
    session.send_keys({"e"});
    EXPECT_TRUE(session.wait_for(
        [](const PaneCapture& p) { return shows(p, "Enter Note Serial Number:"); }, &pane));
    session.send_keys({typed, "Enter"});
    EXPECT_TRUE(session.wait_for([](const PaneCapture& p) { return shows(p, "1)  $25"); }, &pane));
    // The keys pick from numbered lists: 4 is $100, 2 is 1968, and b, which follows 9 and a, is
    // the eleventh month. The export is later searched for exactly 100, 1968 and 11.
    session.send_keys({"4"});
    EXPECT_TRUE(session.wait_for([](const PaneCapture& p) { return shows(p, "1)  1967"); }, &pane));
    session.send_keys({"2"});
    EXPECT_TRUE(
        session.wait_for([](const PaneCapture& p) { return shows(p, "1)  January"); }, &pane));
    session.send_keys({"b"});
    EXPECT_TRUE(session.wait_for(
        [](const PaneCapture& p) { return shows(p, "Is this record O.K.?"); }, &pane));
    session.send_keys({"y"});
    EXPECT_TRUE(session.wait_for(
        [](const PaneCapture& p) { return shows(p, "Record added to File!"); }, &pane));
    session.send_keys({"Enter"});
    EXPECT_TRUE(session.wait_for(
        [](const PaneCapture& p) { return shows(p, "Enter Note Serial Number:"); }, &pane));
    // Enter at the empty serial prompt ends the entry and goes back to its menu; Escape there
    // leads to the main menu, where the report keys below have to start.
    session.send_keys({"Enter"});
    EXPECT_TRUE(
        session.wait_for([](const PaneCapture& p) { return shows(p, "E  (Enter"); }, &pane));
    session.send_keys({"Escape"});
    EXPECT_TRUE(session.wait_for([](const PaneCapture& p) { return main_menu_shown(p); }, &pane));
  }
  EXPECT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "3"));
  EXPECT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
  session.send_keys({"Escape"});
  // Waits for the program to end before printer.txt is read, so the report is complete by then.
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
  return read_file(dir + "/printer.txt");
}

TEST(ImportE2e, AnExportComesBackWholeInAnEmptyDirectoryAndPrintsTheSame) {
  SKIP_WITHOUT_TMUX();
  TempDir first;
  lay_out_notes(first.path());
  const std::string printed = print_all_notes(first.path(), "low-typed");
  // An empty string would also mean that printer.txt was never made, and two missing reports would
  // compare equal at the end of the test.
  ASSERT_FALSE(printed.empty());
  // The month is given so that the values do not depend on the day the test runs.
  ProcessResult exported = run_savnotes({"--export", "csv", "--month", "2020-12"}, first.path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  // The leading \r\n ties the match to the start of a row. The serial was typed as low-typed, so
  // this also shows that entry stores it in upper case.
  EXPECT_NE(exported.out.find("\r\nLOW-TYPED,100,1968,11,Dec 2020,"), std::string::npos);
  // The register's single bytes 82, E1 and AB come out as the UTF-8 pairs C3 A9, C3 9F and C2 BD;
  // the import has to turn them back for the second export to match.
  EXPECT_NE(exported.out.find("\r\nN\xC3\xA9\xC3\x9F\xC2\xBD,75,1969,3,"), std::string::npos);

  TempDir work;
  TempDir second;
  std::string csv = work.file("export.csv");
  // The file is written to a third directory, so neither register's directory holds anything but
  // its own files. The shell's redirection passes the bytes on unchanged.
  ASSERT_EQ(
      run_shell("\"$SAVNOTES\" --export csv --month 2020-12 > '" + csv + "'", first.path()).status,
      0);
  // Started in one directory with -C naming another, so the register must be made in the directory
  // of -C and not in the current one.
  ProcessResult imported = run_savnotes({"-C", second.path(), "--import", "csv", csv}, work.path());
  EXPECT_EQ(imported.status, 0) << imported.err;
  // Twelve notes from the month loop, six added after it and the one typed at the dialog make 19.
  EXPECT_EQ(imported.out, "19 notes added, 0 rows skipped as already registered\n");
  EXPECT_EQ(imported.err, "");
  // The imported file carried values for December 2020 only. Equal exports for November 1991 show
  // that the notes themselves came across, and not just the figures in the file.
  for (const char* month : {"2020-12", "1991-11"}) {
    SCOPED_TRACE(month);
    ProcessResult again = run_savnotes({"--export", "csv", "--month", month}, second.path());
    ProcessResult before = run_savnotes({"--export", "csv", "--month", month}, first.path());
    EXPECT_EQ(again.out, before.out);
  }
  ProcessResult check = run_savnotes({"--check"}, second.path());
  EXPECT_EQ(check.status, 0) << check.out;
  EXPECT_NE(check.out.find("notes registered: 19\n"), std::string::npos);
  EXPECT_EQ(print_all_notes(second.path(), ""), printed);
}

TEST(ImportE2e, StandardInputAndTheSameFileTwice) {
  TempDir dir;
  // Each row spells its fields differently from the register: a1 becomes A1, $100 becomes 100,
  // 1967 becomes 67, Jan becomes 1, 25.00 becomes 25 and 06 becomes 6. The text serves as printf's
  // format, so it must hold no percent sign, backslash or single quote.
  const std::string csv = std::string(HEADER) + "a1,$100,1967,Jan\nB2,25.00,70,06\n";
  ProcessResult first =
      run_shell("printf '" + csv + "' | \"$SAVNOTES\" --import csv -", dir.path());
  EXPECT_EQ(first.status, 0) << first.err;
  EXPECT_EQ(first.out, "2 notes added, 0 rows skipped as already registered\n");
  auto after_first = contents(dir);
  ProcessResult second =
      run_shell("printf '" + csv + "' | \"$SAVNOTES\" --import csv -", dir.path());
  EXPECT_EQ(second.status, 0) << second.err;
  EXPECT_EQ(second.out, "0 notes added, 2 rows skipped as already registered\n");
  EXPECT_EQ(contents(dir), after_first);
  IndexReadBack index = read_index(dir.file("notes.idx"));
  EXPECT_TRUE(index.problems.empty());
  // The second number is a byte offset into notes.dat: the first record starts at 0 and the next
  // at 25, right after it.
  EXPECT_EQ(index.entries, (std::vector<IndexItem>{{"A1", 0}, {"B2", 25}}));
  EXPECT_EQ(record_at(dir.read("notes.dat"), 0), (NoteFields{"A1", "100", "67", "1"}));
  EXPECT_EQ(record_at(dir.read("notes.dat"), 25), (NoteFields{"B2", "25", "70", "6"}));
}

struct BadFileRun {
  const char* name;
  std::string shell;  // writes the file to standard output
  std::string err;
};

// The file reaches the program as a file named bad.csv beside the register,
// or, for the line of a gibibyte, through a pipe.
const BadFileRun BAD_FILE_RUNS[] = {
    {"empty_file", "printf ''",
     "bad.csv:1: header: the file holds no header row; the first row names the columns, among "
     "them Serial, Face value, Issue year and Issue month\n"
     "savnotes: 1 error in bad.csv; nothing was imported\n"},
    {"header_without_a_needed_column", "printf 'Serial,Face value,Year,Issue month\\nA,25,67,1\\n'",
     "bad.csv:1: header: no Issue year column\n"
     "savnotes: 1 error in bad.csv; nothing was imported\n"},
    {"a_serial_of_thirteen",
     "printf 'Serial,Face value,Issue year,Issue month\\nABCDEFGHIJKLM,25,67,1\\n'",
     "bad.csv:2: Serial: 'ABCDEFGHIJKLM' has 13 characters; a serial has at most 12\n"
     "savnotes: 1 error in bad.csv; nothing was imported\n"},
    {"an_unterminated_quote",
     "printf 'Serial,Face value,Issue year,Issue month\\nA,25,67,1\\n\"B,25,67,1\\n'",
     "bad.csv:3: Serial: the quoted field is not closed by the end of the file\n"
     "savnotes: 1 error in bad.csv; nothing was imported\n"},
    {"bytes_that_are_not_utf8",
     "printf 'Serial,Face value,Issue year,Issue month\\nA\\351,25,67,1\\n'",
     "bad.csv:2: Serial: bytes that are not UTF-8\n"
     "savnotes: 1 error in bad.csv; nothing was imported\n"},
};

// gtest finds this by the type's namespace and prints the case's name in a failure instead of the
// struct's raw bytes.
void PrintTo(const BadFileRun& c, std::ostream* os) { *os << c.name; }

class ImportBadFileE2e : public ::testing::TestWithParam<BadFileRun> {};

// Runs each bad file twice: in an empty directory, where no register may appear, and beside a
// register of one note, which must stay byte for byte the same.
TEST_P(ImportBadFileE2e, IsToldWithStatusOneAndChangesNothing) {
  const BadFileRun& c = GetParam();
  TempDir empty;
  ASSERT_EQ(run_shell(c.shell + " > bad.csv", empty.path()).status, 0);
  ProcessResult result = run_savnotes({"--import", "csv", "bad.csv"}, empty.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, c.err);
  EXPECT_EQ(empty.entries(), std::vector<std::string>{"bad.csv"}) << "a register was made";

  TempDir full;
  write_register(full.path(), {{"A100", "25", "67", "1"}});
  ASSERT_EQ(run_shell(c.shell + " > bad.csv", full.path()).status, 0);
  // Taken after bad.csv is written, so the file is on both sides of the comparison.
  auto before = contents(full);
  ProcessResult again = run_savnotes({"--import", "csv", "bad.csv"}, full.path());
  EXPECT_EQ(again.status, 1);
  EXPECT_EQ(again.err, c.err);
  EXPECT_EQ(contents(full), before);
}

// The names become part of the test names, so they must be unique and made of letters, digits and
// underscores only.
INSTANTIATE_TEST_SUITE_P(Table, ImportBadFileE2e, ::testing::ValuesIn(BAD_FILE_RUNS),
                         [](const auto& info) { return std::string(info.param.name); });

// A row of a gibibyte after a good one is cut off at its limit and told;
// the reader goes on to the end and nothing is imported.
TEST(ImportE2e, ALineOfAGibibyteIsToldAndChangesNothing) {
  TempDir dir;
  // The braces join three commands into one stream. 1073741824 zero bytes turned into x, with no
  // newline among them, form row 3; the newline that ends it comes from the last printf, ahead of
  // one more good row.
  ProcessResult result = run_shell(
      "{ printf 'Serial,Face value,Issue year,Issue month\\nA,25,67,1\\n'; "
      "head -c 1073741824 /dev/zero | tr '\\000' x; printf '\\nB,25,67,1\\n'; } | "
      "\"$SAVNOTES\" --import csv -",
      dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err,
            "(standard input):3: Serial: the row is longer than 1 MiB\n"
            "savnotes: 1 error in (standard input); nothing was imported\n");
  EXPECT_TRUE(dir.entries().empty());
}

TEST(ImportE2e, RefusesWhileTheFullScreenProgramRuns) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = [](const std::string& dir) {
    write_register(dir, {{"A100", "25", "67", "1"}});
    write_file(dir + "/new.csv", std::string(HEADER) + "B200,50,68,2\n");
  };
  TmuxSession session(options);
  PaneCapture pane;
  // The title screen is enough: the running copy already holds the register before a key is
  // pressed.
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  auto before = contents(session.dir());
  ProcessResult refused = run_savnotes({"--import", "csv", "new.csv"}, session.dir().path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err,
            "savnotes: the register in this directory is in use by another copy of savnotes\n");
  EXPECT_EQ(contents(session.dir()), before);
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0");
  // The same command as before now succeeds, so the refusal came from the running copy and not
  // from the file, and the lock ended with that copy.
  ProcessResult after = run_savnotes({"--import", "csv", "new.csv"}, session.dir().path());
  EXPECT_EQ(after.out, "1 note added, 0 rows skipped as already registered\n");
}

}  // namespace
