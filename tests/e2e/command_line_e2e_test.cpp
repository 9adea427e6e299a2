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
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include "e2e_checks.h"
#include "index/index.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"
#include "tmux_session.h"

namespace {

const char* const IN_USE =
    "savnotes: the register in this directory is in use by another copy of savnotes\n";

struct Note {
  const char* serial;
  const char* value;
  const char* year;
  const char* month;
};

// The notes in the register of `dir`, written as the program writes them.
void lay_out_notes(const std::string& dir, const std::vector<Note>& notes) {
  std::string data;
  KeyIndex index;
  std::string idx = dir + "/notes.idx";
  index_create(idx.c_str(), index, 1);
  for (const Note& note : notes) {
    char record[25] = {};
    std::snprintf(record, 13, "%s", note.serial);
    std::snprintf(record + 13, 6, "%s", note.value);
    std::snprintf(record + 19, 3, "%s", note.year);
    std::snprintf(record + 22, 3, "%s", note.month);
    IndexEntry entry;
    std::snprintf(entry.key, sizeof entry.key, "%s", note.serial);
    entry.rec_pos = static_cast<int32_t>(data.size());
    data.append(record, sizeof record);
    index_insert(entry, index);
  }
  index_close(index);
  std::ofstream(dir + "/notes.dat", std::ios::binary) << data;
}

void lay_out_register(const std::string& dir) {
  lay_out_notes(dir, {{"A100", "25", "67", "1"}, {"B200", "10000", "70", "12"}});
}

const std::string SOUND_REPORT =
    "notes.idx: every invariant of the tree and the free list holds\n"
    "notes.dat: 50 bytes, 2 whole records\n"
    "entries: each names a whole record with its serial and texts the program writes\n"
    "notes registered: 2\n"
    "records in notes.dat: 2\n"
    "records named by no entry (deleted or replaced notes): 0\n"
    "the register is sound\n";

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
    EXPECT_EQ(help.out.rfind("Usage: savnotes [-C DIR]\n", 0), 0u) << help.out;
    EXPECT_EQ(help.err, "");
  }
  ProcessResult version = run_savnotes({"--version"}, dir.path());
  EXPECT_EQ(version.status, 0);
  EXPECT_EQ(version.out, "savnotes 4.0\nredemption values for Nov 1991 to Apr 1992\n");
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
       "savnotes: cannot work in '" + dir.file("absent") + "': No such file or directory\n"},
      // -C is entered for every mode, --help included.
      {{"-C", dir.file("absent"), "--help"},
       "savnotes: cannot work in '" + dir.file("absent") + "': No such file or directory\n"},
  };
  for (const Case& c : cases) {
    ProcessResult result = run_savnotes(c.arguments, dir.path());
    EXPECT_EQ(result.status, 2) << c.err;
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, c.err);
  }
  EXPECT_TRUE(dir.entries().empty());
}

TEST(CommandLineModes, CheckWorksInTheDirectoryGivenAndChangesNothing) {
  TempDir elsewhere;
  TempDir dir;
  lay_out_register(dir.path());
  auto before = contents(dir);
  ProcessResult result = run_savnotes({"-C", dir.path(), "--check"}, elsewhere.path());
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, SOUND_REPORT);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(contents(dir), before);
  EXPECT_TRUE(elsewhere.entries().empty());
}

TEST(CommandLineModes, CheckReportsALeftoverJournalAndLeavesItForTheNextStart) {
  TempDir dir;
  lay_out_register(dir.path());
  {
    // A save cut short after its journal was written: every write to
    // notes.idx fails, then the process is gone.
    FaultyFileIo below(posix_file_io());
    JournaledFileIo layer(below, {"notes.idx"});
    int handle = layer.open_file(dir.file("notes.idx").c_str());
    ASSERT_GT(handle, 0);
    const char change[4] = {1, 2, 3, 4};
    ASSERT_EQ(layer.write_at(handle, HEADER_SIZE - 6, change, sizeof change), 4);
    below.inject(IoCall::WRITE, 2, FaultMode::FAIL, FaultSpan::FROM_THEN_ON);
    ASSERT_FALSE(layer.sync_file(handle));
    below.close_all_open();
  }
  ASSERT_TRUE(dir.exists("notes.idx-journal"));
  auto before = contents(dir);
  ProcessResult result = run_savnotes({"--check"}, dir.path());
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out,
            "notes.idx-journal: a whole journal of a save cut short; the next start replays it "
            "into notes.idx\n" +
                SOUND_REPORT.substr(0, SOUND_REPORT.rfind("the register is sound")) +
                "the register is damaged: 1 problem found\n");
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
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen");
  auto before = contents(session.dir());

  ProcessResult refused = run_savnotes({"--check"}, session.dir().path());
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "");
  EXPECT_EQ(refused.err, IN_USE);
  EXPECT_EQ(contents(session.dir()), before);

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
  options.prepare = [&held](const std::string& dir) {
    lay_out_register(dir);
    held = open((dir + "/notes.dat").c_str(), O_RDONLY | O_CLOEXEC);
    if (held >= 0 && flock(held, LOCK_SH | LOCK_NB) != 0) {
      close(held);
      held = -1;
    }
  };
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  ASSERT_GE(held, 0);
  EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
  EXPECT_EQ(session.dir().read("stderr.txt"), IN_USE);
  close(held);
}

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
    if (line.size() < 20 || line.compare(0, 5, "     ") != 0 || line[5] == ' ' || line[19] != '$')
      continue;
    std::vector<std::string> fields;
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
    lay_out_notes(dir, {{"A100", "25", "67", "1"},
                        {"B200", "10000", "70", "12"},
                        {"C,3", "50", "69", "5"},
                        {"D\"4", "100", "67", "10"},
                        {"E5", "1000", "69", "5"},
                        {"BAD", "25", "71", "3"}});
  };
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"r"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate"), "reports menu");
  session.send_keys({"b"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, " 1.  Nov 1991"), "redemption months");
  session.send_keys({"3"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"p"});
  ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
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
    ASSERT_EQ(row.size(), 10u) << rows[i + 1];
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

}  // namespace
