// Names in the register's directory that are not what the program expects,
// on the real binary: fifos and a directory where its files belong, links
// in place of its own work files and journal, a printer.txt that leads to
// the register, and a start with standard error closed. Every run has a deadline, so that a program
// that blocks fails the test instead of hanging the suite.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "e2e_checks.h"
#include "register_files.h"
#include "register_screens.h"
#include "tmux_session.h"

namespace {

const std::vector<NoteFields> TWO_NOTES = {{"A1", "100", "67", "1"}, {"B2", "25", "70", "6"}};

ProcessResult run_savnotes(const std::vector<std::string>& arguments, const std::string& dir) {
  std::vector<std::string> argv{savnotes_binary()};
  argv.insert(argv.end(), arguments.begin(), arguments.end());
  return run_program(argv, dir, false, E2E_DEADLINE);
}

void write_text(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

// What the name itself is, a link not followed: S_IFREG, S_IFLNK, ...; 0
// when there is no such name.
mode_t kind_of(const std::string& path) {
  struct stat info;
  return lstat(path.c_str(), &info) == 0 ? (info.st_mode & S_IFMT) : 0;
}

struct FifoCase {
  const char* fifo;  // the register's file that is a fifo
  std::vector<std::string> arguments;
  std::string expected;  // a line of the answer, on either stream
};

TEST(HostileFiles, TheCheckAndTheExportRefuseAFifoWithoutWaiting) {
  const std::vector<std::string> CHECK = {"--check"};
  const std::vector<std::string> EXPORT = {"--export", "csv"};
  const FifoCase cases[] = {
      {"notes.dat", CHECK, "savnotes: notes.dat is not a regular file\n"},
      {"notes.dat", EXPORT, "savnotes: notes.dat is not a regular file\n"},
      {"notes.idx", CHECK, "notes.idx: file notes.idx cannot be opened\n"},
      {"notes.idx", EXPORT, "savnotes: notes.idx is not a regular file\n"},
      {"notes.idx-journal", CHECK, "notes.idx-journal: cannot be read"},
      {"notes.idx-journal", EXPORT, "savnotes: notes.idx-journal cannot be read"},
  };
  for (const FifoCase& c : cases) {
    SCOPED_TRACE(std::string(c.fifo) + " with " + c.arguments[0]);
    TempDir dir;
    write_register(dir.path(), TWO_NOTES);
    unlink(dir.file(c.fifo).c_str());
    ASSERT_EQ(mkfifo(dir.file(c.fifo).c_str(), 0644), 0);
    ProcessResult result = run_savnotes(c.arguments, dir.path());
    EXPECT_EQ(result.status, 1) << "128 + 9 is a run killed at the deadline\n" << result.err;
    EXPECT_NE((result.out + result.err).find(c.expected), std::string::npos)
        << result.out << result.err;
    EXPECT_EQ(kind_of(dir.file(c.fifo)), S_IFIFO);
  }
}

TEST(HostileFiles, ADirectoryNamedNotesDatIsRefusedInOneLine) {
  for (const std::vector<std::string>& arguments :
       {std::vector<std::string>{"--check"}, std::vector<std::string>{"--export", "csv"}}) {
    SCOPED_TRACE(arguments[0]);
    TempDir dir;
    write_register(dir.path(), TWO_NOTES);
    ASSERT_EQ(unlink(dir.file("notes.dat").c_str()), 0);
    ASSERT_EQ(mkdir(dir.file("notes.dat").c_str(), 0755), 0);
    ProcessResult result = run_savnotes(arguments, dir.path());
    EXPECT_EQ(result.status, 1);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err, "savnotes: notes.dat is not a regular file\n");
    rmdir(dir.file("notes.dat").c_str());
  }
}

// From the main menu, the all-notes report of the two notes on the screen
// and back to the main menu.
void show_all_notes_report(TmuxSession& session, PaneCapture& pane) {
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen or printer? (S,P)"),
                "output prompt");
  session.send_keys({"s"});
  ASSERT_SCREEN(session, pane, pane.has_text(22, 21, "$125.00"), "the report's totals");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
}

// Each work file a regular file of the program's own, holding the report's
// copy of the register.
void expect_own_work_files(const TempDir& dir) {
  EXPECT_EQ(kind_of(dir.file("nsort.dat")), S_IFREG);
  EXPECT_EQ(kind_of(dir.file("nsort.idx")), S_IFREG);
  EXPECT_EQ(dir.read("nsort.dat").size(), TWO_NOTES.size() * RECORD_SIZE);
  struct stat info;
  ASSERT_EQ(stat(dir.file("nsort.dat").c_str(), &info), 0);
  EXPECT_EQ(info.st_nlink, 1u);
}

TEST(HostileFiles, TheAllNotesReportWritesNoFileThroughALinkInPlaceOfAWorkFile) {
  SKIP_WITHOUT_TMUX();
  TempDir dir, elsewhere;
  write_register(dir.path(), TWO_NOTES);
  write_text(elsewhere.file("precious.dat"), "kept as it is");
  write_text(elsewhere.file("precious.idx"), "kept as it is too");
  // First a link to a file and a dangling one.
  ASSERT_EQ(symlink(elsewhere.file("precious.dat").c_str(), dir.file("nsort.dat").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.file("absent.idx").c_str(), dir.file("nsort.idx").c_str()), 0);

  TmuxSession session(in_directory(dir.path()));
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  ASSERT_NO_FATAL_FAILURE(show_all_notes_report(session, pane));
  EXPECT_EQ(elsewhere.read("precious.dat"), "kept as it is");
  EXPECT_EQ(kind_of(elsewhere.file("absent.idx")), 0u) << "made through the dangling link";
  expect_own_work_files(dir);

  // Then a second name of a file elsewhere, and a link to another.
  ASSERT_EQ(unlink(dir.file("nsort.dat").c_str()), 0);
  ASSERT_EQ(link(elsewhere.file("precious.dat").c_str(), dir.file("nsort.dat").c_str()), 0);
  ASSERT_EQ(unlink(dir.file("nsort.idx").c_str()), 0);
  ASSERT_EQ(symlink(elsewhere.file("precious.idx").c_str(), dir.file("nsort.idx").c_str()), 0);
  ASSERT_NO_FATAL_FAILURE(show_all_notes_report(session, pane));
  EXPECT_EQ(elsewhere.read("precious.dat"), "kept as it is");
  EXPECT_EQ(elsewhere.read("precious.idx"), "kept as it is too");
  expect_own_work_files(dir);

  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0") << session.stderr_text();
}

TEST(HostileFiles, ACommitWritesNoJournalThroughADanglingLink) {
  SKIP_WITHOUT_TMUX();
  TempDir dir, elsewhere;
  write_register(dir.path(), TWO_NOTES);
  const std::string outside = elsewhere.file("journal");
  ASSERT_EQ(symlink(outside.c_str(), dir.file("notes.idx-journal").c_str()), 0);
  {
    TmuxSession session(in_directory(dir.path()));
    ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(session));
    PaneCapture pane;
    session.send_keys({"E"});
    ASSERT_SCREEN(session, pane, serial_prompt_empty(pane), "the empty serial prompt");
    session.send_keys({"C3", "Enter", "1", "1", "1"});
    ASSERT_SCREEN(session, pane, check_data_shown(pane, "C3"), "Check Data");
    session.send_keys({"Y"});
    ASSERT_SCREEN(session, pane, record_added_shown(pane, "C3"), "Record added to File!");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, serial_prompt_empty(pane), "the empty serial prompt");
    session.send_keys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(leave_from_entry_menu(session));
  }
  EXPECT_EQ(kind_of(outside), 0u) << "the journal was written outside the register's directory";
  EXPECT_EQ(kind_of(dir.file("notes.idx-journal")), 0u) << "a journal was left behind";
  IndexReadBack back = read_index(dir.file("notes.idx"));
  EXPECT_TRUE(back.problems.empty());
  EXPECT_EQ(back.entries.size(), 3u) << "the new note was not committed";
}

TEST(HostileFiles, PrintingToAFifoNamedPrinterTxtDropsTheOutputWithoutWaiting) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  write_register(dir.path(), TWO_NOTES);
  ASSERT_EQ(mkfifo(dir.file("printer.txt").c_str(), 0644), 0);
  TmuxSession session(in_directory(dir.path()));
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"p"});
  ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
  session.send_keys({"Enter"});
  // The report is dropped, and the user told so on the screen.
  ASSERT_SCREEN(session, pane,
                pane.row_text(12).find("printer.txt is not a regular file") != std::string::npos,
                "the box saying why the report was not printed");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
  EXPECT_EQ(session.stderr_text(), "");
  EXPECT_EQ(kind_of(dir.file("printer.txt")), S_IFIFO);
}

// A printer.txt that is a link to notes.idx or notes.dat: the report is
// not printed (the box says why), and the register's files are byte for byte
// what they were, so the check still finds the register sound.
TEST(HostileFiles, APrinterTxtLinkedToTheRegisterIsNotPrintedInto) {
  SKIP_WITHOUT_TMUX();
  for (const char* target : {"notes.idx", "notes.dat"}) {
    SCOPED_TRACE(target);
    TempDir dir;
    write_register(dir.path(), TWO_NOTES);
    ASSERT_EQ(symlink(target, dir.file("printer.txt").c_str()), 0);
    const std::string data_before = dir.read("notes.dat");
    const std::string index_before = dir.read("notes.idx");
    {
      TmuxSession session(in_directory(dir.path()));
      PaneCapture pane;
      ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
      ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
      ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
      session.send_keys({"p"});
      ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
      session.send_keys({"Enter"});
      const std::string why = std::string("printer.txt is the same file as ") + target;
      ASSERT_SCREEN(session, pane, pane.row_text(12).find(why) != std::string::npos,
                    "the box saying why the report was not printed");
      EXPECT_NE(pane.row_text(14).find("printer.txt is left as it was before the report."),
                std::string::npos)
          << pane.dump();
      session.send_keys({"Enter"});
      ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
      session.send_keys({"Escape"});
      EXPECT_EQ(session.wait_for_exit(), "EXIT=0") << session.stderr_text();
    }
    EXPECT_EQ(dir.read("notes.dat"), data_before);
    EXPECT_EQ(dir.read("notes.idx"), index_before);
    EXPECT_EQ(kind_of(dir.file("printer.txt")), S_IFLNK);
    ProcessResult check = run_savnotes({"--check"}, dir.path());
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("the register is sound\n"), std::string::npos) << check.out;
  }
}

TEST(HostileFiles, WithStandardErrorClosedNoMessageLandsInTheRegister) {
  TempDir dir;
  write_register(dir.path(), TWO_NOTES);
  const std::string data_before = dir.read("notes.dat");
  const std::string index_before = dir.read("notes.idx");
  // Another copy holds the register, so this one ends with its message.
  int held = open(dir.file("notes.dat").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(held, 0);
  ASSERT_EQ(flock(held, LOCK_EX | LOCK_NB), 0);
  TerminalRun run = run_on_own_terminal(dir.path(), true);
  close(held);
  EXPECT_EQ(run.status, 1);
  EXPECT_EQ(dir.read("notes.dat"), data_before);
  EXPECT_EQ(dir.read("notes.idx"), index_before);
}

}  // namespace
