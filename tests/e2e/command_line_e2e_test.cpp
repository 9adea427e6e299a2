// The command-line modes of the real binary: they work without a terminal,
// answer with the documented status and lines, work in the directory -C
// names, and the register check and a full-screen copy keep out of each
// other's way through the lock on notes.dat.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_checks.h"
#include "index/index.h"
#include "platform/file_io.h"
#include "register_files.h"
#include "support/leftover_journal.h"
#include "tmux_session.h"

namespace {

// Starts the real binary in temporary directories and compares its exit status, both output
// streams and the files left behind. The one-shot modes run directly through run_savnotes, while
// the full-screen program is driven with keys in a tmux session. Most tests lay out a small
// register first and take a snapshot of the directory, so that a mode meant only to read can be
// shown to have changed nothing. The lock tests set one copy against another, and the export tests
// compare the CSV with a printed report and with fixed figures.
const char* const IN_USE =
    "savnotes: the register in this directory is in use by another copy of savnotes\n";

// SOUND_REPORT counts exactly these two records, 25 bytes each, so a note added here changes the
// expected report too.
void lay_out_register(const std::string& dir) {
  write_register(dir, {{"A100", "25", "67", "1"}, {"B200", "10000", "70", "12"}});
}

// The verdict must stay the last line: the leftover journal test cuts the text there and puts its
// own verdict in place.
const std::string SOUND_REPORT =
    "notes.idx: every invariant of the tree and the free list holds\n"
    "notes.dat: 50 bytes, 2 whole records\n"
    "entries: each names a whole record with its serial and texts the program writes\n"
    "notes registered: 2\n"
    "records in notes.dat: 2\n"
    "records named by no entry (deleted or replaced notes): 0\n"
    "the register is sound\n";

// Maps each file name to its bytes, so comparing two snapshots finds files added or removed as
// well as files changed.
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

TEST(CommandLineModes, HelpAndVersionNeedNoTerminal) {
  TempDir dir;
  for (const char* option : {"--help", "-h"}) {
    ProcessResult help = run_savnotes({option}, dir.path());
    EXPECT_EQ(help.status, 0) << option;
    // rfind with position 0 can match only at the very start, so this tests for a prefix.
    EXPECT_EQ(help.out.rfind("Usage: savnotes [-C DIR]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  ProcessResult version = run_savnotes({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out,
            "savnotes 4.0\n"
            "redemption values for Nov 1991 on:\n"
            "  Nov 1991 to Apr 1992 built in\n"
            "  May 1992 to May 2019 as the U.S. Treasury published them\n"
            "    (data/treasury: savings-notes.asc, sb199205.asc, sb201812.asc)\n"
            "  after May 2019 each note's final value\n");
  EXPECT_EQ(version.err, "");
  EXPECT_TRUE(dir.entries().empty()) << "files were created";
}

TEST(CommandLineModes, UsageErrorsAreOneLineWithStatusTwo) {
  TempDir dir;
  struct Case {
    std::vector<std::string> arguments;
    std::string err;
  };
  const Case cases[] = {
      {{"--frobnicate"}, "savnotes: unknown option '--frobnicate'; see 'savnotes --help'\n"},
      {{"--check", "extra"}, "savnotes: unexpected argument 'extra'; see 'savnotes --help'\n"},
      {{"-C", dir.file("absent"), "--check"},
       "savnotes: cannot work in '" + dir.file("absent") +
           "': No such file or directory; see 'savnotes --help'\n"},
      // -C is entered for every mode, --help included.
      {{"-C", dir.file("absent"), "--help"},
       "savnotes: cannot work in '" + dir.file("absent") +
           "': No such file or directory; see 'savnotes --help'\n"},
      // The full-screen program too, before it looks at the terminal.
      {{"-C", dir.file("absent")},
       "savnotes: cannot work in '" + dir.file("absent") +
           "': No such file or directory; see 'savnotes --help'\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = run_savnotes(c.arguments, dir.path());
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  // Also shows that -C did not create the absent directory it was given.
  EXPECT_TRUE(dir.entries().empty());
}

TEST(CommandLineModes, CheckWorksInTheDirectoryGivenAndChangesNothing) {
  TempDir elsewhere;
  TempDir dir;
  lay_out_register(dir.path());
  auto before = contents(dir);
  // Started in one directory and pointed at another, so a check that ignored -C would find no
  // register and fail.
  ProcessResult result = run_savnotes({"-C", dir.path(), "--check"}, elsewhere.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, SOUND_REPORT);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(contents(dir), before);
  EXPECT_TRUE(elsewhere.entries().empty());
}

// A save cut short after its journal was whole: the check reports the
// register as the next start will leave it, the journal replayed (here the
// delete of B200), and leaves every file as it was.
TEST(CommandLineModes, CheckJudgesALeftoverJournalAsReplayedAndLeavesItForTheNextStart) {
  TempDir after;
  write_register(after.path(), {{"A100", "25", "67", "1"}});
  const std::string saved = after.read("notes.idx");
  TempDir dir;
  lay_out_register(dir.path());
  ASSERT_NO_FATAL_FAILURE(cut_save_of_notes_index_short(
      posix_file_io(), dir.file("notes.idx"), std::vector<uint8_t>(saved.begin(), saved.end())));
  ASSERT_TRUE(dir.exists("notes.idx-journal"));
  auto before = contents(dir);
  ProcessResult result = run_savnotes({"--check"}, dir.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out,
            "notes.idx-journal: a whole journal of a save cut short; the next start replays it "
            "into notes.idx, and notes.idx is checked as that leaves it\n"
            "notes.idx: every invariant of the tree and the free list holds\n"
            "notes.dat: 50 bytes, 2 whole records\n"
            "entries: each names a whole record with its serial and texts the program writes\n"
            "notes registered: 1\n"
            "records in notes.dat: 2\n"
            "records named by no entry (deleted or replaced notes): 1\n"
            "the register is sound\n");
  EXPECT_EQ(contents(dir), before) << "the check used the journal";
}

TEST(CommandLineModes, CheckOfADirectoryWithoutARegisterIsOneLine) {
  TempDir dir;
  ProcessResult result = run_savnotes({"--check"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err, "savnotes: there is no register here (no notes.dat)\n");
  EXPECT_TRUE(dir.entries().empty());
}

TEST(CommandLineModes, CheckOfARegisterThatCannotBeWrittenStillWorks) {
  // Read-only files are no obstacle to a check that only reads. Root may
  // open them for writing anyway, so the test means something only for
  // other users.
  if (geteuid() == 0) GTEST_SKIP() << "permissions do not bind root";
  TempDir dir;
  lay_out_register(dir.path());
  ASSERT_EQ(chmod(dir.file("notes.dat").c_str(), 0444), 0);
  ASSERT_EQ(chmod(dir.file("notes.idx").c_str(), 0444), 0);
  ProcessResult result = run_savnotes({"--check"}, dir.path());
  EXPECT_EQ(result.out, SOUND_REPORT);
  EXPECT_EQ(result.status, 0) << result.err;
}

TEST(RegisterLock, CheckRefusesWhileTheFullScreenProgramRuns) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = lay_out_register;
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  // The title screen is already up, so the program holds the register before any key is pressed.
  auto before = contents(session.dir());

  ProcessResult refused = run_savnotes({"--check"}, session.dir().path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, IN_USE);
  EXPECT_EQ(contents(session.dir()), before);

  // Enter leaves the title and Escape the main menu. Once the program has exited its lock is gone,
  // and the same check must succeed.
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0");
  ProcessResult after = run_savnotes({"--check"}, session.dir().path());
  EXPECT_EQ(after.status, 0) << after.err;
  EXPECT_EQ(after.out, SOUND_REPORT);
}

TEST(RegisterLock, TheFullScreenProgramRefusesWhileACheckHoldsTheRegister) {
  SKIP_WITHOUT_TMUX();
  // The test takes the lock a check takes (shared, on a read-only handle)
  // and keeps it while the program starts.
  int held = -1;
  SessionOptions options;
  // The lambda writes to the test's own variable. A failed open or lock leaves -1 there, and the
  // assertion after the session is made reports it.
  options.prepare = [&held](const std::string& dir) {
    lay_out_register(dir);
    // An flock lock lasts as long as any copy of its descriptor is open. With O_CLOEXEC no program
    // started from here inherits one, so the close at the end of the test really drops the lock.
    held = open((dir + "/notes.dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_SH | LOCK_NB) != 0) {
      close(held);
      held = -1;
    }
  };
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  ASSERT_GE(held, 0);
  // A shared lock is enough to keep the full-screen program out, though it would let another
  // shared lock in.
  EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
  EXPECT_EQ(session.dir().read("stderr.txt"), IN_USE);
  close(held);
}

// Keeps empty parts: n separators give n + 1 parts, so "a,b," gives "a", "b" and "", and an empty
// text gives one empty part. The callers rely on this for empty CSV fields and for the end of the
// last line.
std::vector<std::string> split(const std::string& text, char separator) {
  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t end; (end = text.find(separator, start)) != std::string::npos; start = end + 1)
    parts.push_back(text.substr(start, end - start));
  parts.push_back(text.substr(start));
  return parts;
}

// The note lines of a printed report, split at their blanks: serial, $face,
// year, month name, current value, interest, percent.
std::vector<std::vector<std::string>> printed_note_lines(const std::string& printed) {
  std::vector<std::vector<std::string>> lines;
  for (const std::string& line : split(printed, '\n')) {
    // A note line has five blanks, the serial from index 5 and the dollar sign of the face value
    // at index 19. The length is tested first because index 19 is read without a check. Headings,
    // totals and blank lines that do not fit this shape are passed over.
    if (line.size() < 20 || line.compare(0, 5, "     ") != 0 || line[5] == ' ' || line[19] != '$')
      continue;
    std::vector<std::string> fields;
    // Runs of blanks that pad the columns give empty parts, which are dropped so that the fields
    // can be numbered.
    for (const std::string& field : split(line, ' '))
      if (!field.empty()) fields.push_back(field);
    lines.push_back(fields);
  }
  return lines;
}

// Python's csv module reads the export back; each row comes out as its
// fields joined by the unit separator, a row a line.
const char* const CSV_READER =
    "import csv, sys\n"
    "with open(sys.argv[1], newline='') as f:\n"
    "    for row in csv.reader(f):\n"
    "        print('\\x1f'.join(row))\n";

TEST(CsvExportE2e, ACsvReaderGetsTheFiguresOfThePrintedAllNotesReport) {
  SKIP_WITHOUT_TMUX();
  if (std::string(PYTHON_PROGRAM).empty()) GTEST_SKIP() << "no python3 here";
  SessionOptions options;
  options.prepare = [](const std::string& dir) {
    write_register(dir, {{"A100", "25", "67", "1"},
                         {"B200", "10000", "70", "12"},
                         {"C,3", "50", "69", "5"},
                         {"D\"4", "100", "67", "10"},
                         {"E5", "1000", "69", "5"},
                         {"BAD", "25", "71", "3"}});
  };
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "3"));
  ASSERT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0");
  auto before = contents(session.dir());

  ProcessResult exported = run_savnotes({"--export", "csv", "--period", "3"}, session.dir().path());
  ASSERT_EQ(exported.status, 0) << exported.err;
  EXPECT_EQ(exported.err, "");
  EXPECT_EQ(contents(session.dir()), before) << "the register or the work files changed";
  TempDir elsewhere;
  std::ofstream(elsewhere.file("notes.csv"), std::ios::binary) << exported.out;
  ProcessResult read_back = run_program(
      {PYTHON_PROGRAM, "-c", CSV_READER, elsewhere.file("notes.csv")}, elsewhere.path(), false);
  ASSERT_EQ(read_back.status, 0) << read_back.err;

  std::vector<std::string> rows = split(read_back.out, '\n');
  ASSERT_EQ(rows.back(), "");
  rows.pop_back();
  std::vector<std::vector<std::string>> printed = printed_note_lines(before.at("printer.txt"));
  ASSERT_EQ(printed.size(), 6u) << before.at("printer.txt");
  ASSERT_EQ(rows.size(), printed.size() + 1);
  EXPECT_EQ(split(rows[0], '\x1f')[0], "Serial");
  for (size_t i = 0; i < printed.size(); ++i) {
    std::vector<std::string> row = split(rows[i + 1], '\x1f');
    const std::vector<std::string>& line = printed[i];
    ASSERT_EQ(row.size(), 13u) << rows[i + 1];
    SCOPED_TRACE("note " + line[0]);
    EXPECT_EQ(row[0], line[0]);
    EXPECT_EQ("$" + row[1], line[1]);
    EXPECT_EQ(row[2], line[2]);
    EXPECT_EQ(row[4], "Jan 1992");
    bool valued = row[9].empty();
    EXPECT_EQ(valued, line[3] != "???");
    EXPECT_EQ(valued ? row[5] : "0.00", line[4]);
    EXPECT_EQ(valued ? row[7] : "0.00", line[5]);
    EXPECT_EQ(valued ? row[8] : "0.00", line[6]);
  }
}

// --month values at any month from November 1991 to this one; without it
// (or --period) the export values at this month by the clock. Both figures
// are final values, the same in every month after the last publication;
// the yield, over the months held, is not, and is worked by hand for
// December 2020: Q1, $100 of October 1967 held 638 months, 616.20 / 81.00 =
// 7.607407, ln 2.029122, x 6/638 = 0.0190827, e^ = 1.0192659, 2 x 0.0192659
// = 3.85 percent; W2, $25 of June 1970 held 606 months, 138.70 / 20.25 =
// 6.849383, ln 1.924159, x 6/606 = 0.0190511, e^ = 1.0192337, 3.85 percent.
TEST(CsvExportE2e, MonthChoosesAnyMonthAndTheDefaultIsThisMonth) {
  TempDir dir;
  write_register(dir.path(),
                 {{"Q1", "100", "67", "10"}, {"W2", "25", "70", "6"}, {"U1", "25", "67", "1"}});
  auto rows = [](const std::string& month, const std::string& q1_yield,
                 const std::string& w2_yield) {
    return "Serial,Face value,Issue year,Issue month,Redemption month,Current value,"
           "Purchase price,Interest earned,Percent earned,Not valued because,Final maturity,"
           "Still earns interest,Annual yield percent\r\n"
           "U1,25,1967,1," +
           month +
           ",,,,,no Savings Notes were issued in that month,,,\r\n"
           "Q1,100,1967,10," +
           month + ",616.20,81.00,535.20,660.74,,Oct 1997,no," + q1_yield +
           "\r\n"
           "W2,25,1970,6," +
           month + ",138.70,20.25,118.45,584.94,,Jun 2000,no," + w2_yield + "\r\n";
  };
  ProcessResult december = run_savnotes({"--export", "csv", "--month", "2020-12"}, dir.path());
  EXPECT_EQ(december.status, 0) << december.err;
  EXPECT_EQ(december.out, rows("Dec 2020", "3.85", "3.85"));

  std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  char this_month[16];
  std::strftime(this_month, sizeof this_month, "%b %Y", &local);
  ProcessResult by_default = run_savnotes({"--export=csv"}, dir.path());
  EXPECT_EQ(by_default.status, 0) << by_default.err;
  // This month's yields are those of more months held: lower, two decimals.
  std::vector<std::string> yields;
  for (size_t end = 0; (end = by_default.out.find("\r\n", end + 1)) != std::string::npos;) {
    size_t comma = by_default.out.rfind(',', end);
    yields.push_back(by_default.out.substr(comma + 1, end - comma - 1));
  }
  ASSERT_EQ(yields.size(), 4u);
  for (size_t i : {2u, 3u}) {
    ASSERT_EQ(yields[i].size(), 4u) << yields[i];
    EXPECT_LE(yields[i], "3.85");
  }
  EXPECT_EQ(by_default.out, rows(this_month, yields[2], yields[3]));

  char next_month[16];
  std::snprintf(next_month, sizeof next_month, "%04d-%02d",
                local.tm_year + 1900 + (local.tm_mon + 1) / 12, (local.tm_mon + 1) % 12 + 1);
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--export=csv", "--month", next_month},
        std::vector<std::string>{"--export=csv", "--month=2020-12", "--period=1"}}) {
    ProcessResult refused = run_savnotes(arguments, dir.path());
    EXPECT_EQ(refused.status, 2) << arguments.back();
    EXPECT_EQ(refused.out, "");
    EXPECT_NE(refused.err.find("--month"), std::string::npos) << refused.err;
  }
}

// An index the export cannot read is said to be unreadable, not damaged:
// nothing is known of its bytes. Permissions do not bind root, so as root
// the unreadable file is tried by an ordinary user through setpriv.
TEST(CsvExportE2e, AnIndexThatCannotBeReadIsNotCalledDamaged) {
  {
    TempDir dir;
    lay_out_register(dir.path());
    ASSERT_EQ(std::remove(dir.file("notes.idx").c_str()), 0);
    // A directory under the index's name is refused whoever runs the test, so this half needs no
    // change of user.
    ASSERT_EQ(mkdir(dir.file("notes.idx").c_str(), 0755), 0);
    ProcessResult result = run_savnotes({"--export", "csv"}, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "savnotes: notes.idx is not a regular file\n");
    rmdir(dir.file("notes.idx").c_str());
  }
  const char* const SETPRIV = "/usr/bin/setpriv";
  if (geteuid() == 0 && access(SETPRIV, X_OK) != 0)
    GTEST_SKIP() << "permissions do not bind root, and there is no setpriv to drop them";
  TempDir dir;
  lay_out_register(dir.path());
  // The ordinary user must be able to enter the directory and read notes.dat, so that the index is
  // the only thing that stops the export.
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ASSERT_EQ(chmod(dir.file("notes.dat").c_str(), 0644), 0);
  // With no permission bits even the file's owner cannot open it, which serves when the test does
  // not run as root.
  ASSERT_EQ(chmod(dir.file("notes.idx").c_str(), 0), 0);
  std::vector<std::string> argv;
  // Changes both ids and drops the supplementary groups, so that no right of root's is left to
  // open the file.
  if (geteuid() == 0) argv = {SETPRIV, "--reuid=65534", "--regid=65534", "--clear-groups"};
  // setpriv runs the command that follows its own options; for other users the list is still empty
  // and the binary comes first.
  argv.insert(argv.end(), {savnotes_binary(), "--export", "csv"});
  ProcessResult result = run_program(argv, dir.path(), false);
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  EXPECT_EQ(result.err,
            "savnotes: notes.idx cannot be opened for reading; 'savnotes --check' tells more\n");
}

}  // namespace
