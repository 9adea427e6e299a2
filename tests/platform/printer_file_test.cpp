// printer.txt as the terminal platform prints to it: jobs appended, the
// reason a job failed (a directory in its place, a full disk, a write cut
// short, a link to a file never printed into), and a failed job cut off
// again, in a fresh directory of its own.
#include "platform/printer_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace {

class PrinterFileTest : public testing::Test {
 public:
  static std::string file_text() {
    std::ifstream in("printer.txt", std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }

 protected:
  void SetUp() override {
    char pattern[] = "/tmp/savnotes-printer-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    char* cwd = getcwd(nullptr, 0);
    old_dir_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
  }
  void TearDown() override {
    EXPECT_EQ(chdir(old_dir_.c_str()), 0);
    std::filesystem::remove_all(dir_);
  }

  static void put_file(const std::string& text, const char* name = "printer.txt") {
    std::ofstream out(name, std::ios::binary);
    out << text;
  }
  static std::string text_of(const char* name) {
    std::ifstream in(name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
  }
  std::string dir_, old_dir_;
};

TEST_F(PrinterFileTest, JobsAreAppendedAndACancelledJobIsCutOff) {
  put_file("an earlier run\n");
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write("first\n", 6);
  EXPECT_EQ(printer.failure(), "");
  printer.start_job();
  printer.write("second", 6);
  printer.write(" report\n", 8);
  printer.flush();
  EXPECT_EQ(file_text(), "an earlier run\nfirst\nsecond report\n");
  EXPECT_TRUE(printer.cancel_job());
  EXPECT_EQ(file_text(), "an earlier run\nfirst\n");
}

// A report is gathered and written in pieces: every byte of a job larger
// than a piece reaches the file, in order, by the close at the latest.
TEST_F(PrinterFileTest, EveryByteOfALongJobReachesTheFileByTheClose) {
  std::string expected;
  {
    PrinterFile printer("printer.txt");
    printer.start_job();
    for (int line = 0; line < 5000; ++line) {
      std::string text = "line " + std::to_string(line) + " of the report\n";
      printer.write(text.data(), text.size());
      expected += text;
    }
    EXPECT_EQ(printer.failure(), "");
    EXPECT_EQ(file_text(), expected) << "a failure is asked for after the whole report";
    printer.write("after\n", 6);
    expected += "after\n";
  }
  EXPECT_EQ(file_text(), expected);
}

// The way out of the program cuts a job that was begun and not ended back
// to the whole reports before it, however much of it reached the file; an
// ended job, and one that never reached the file, are left as they are.
TEST_F(PrinterFileTest, AJobNotEndedIsCutBackOnTheWayOut) {
  put_file("an earlier run\n");
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write("whole\n", 6);
  printer.end_job();
  printer.start_job();
  const std::string part(200 * 1024, 'p');  // more than one piece reaches the file
  printer.write(part.data(), part.size());
  ASSERT_GT(file_text().size(), std::string("an earlier run\nwhole\n").size() + 64 * 1024);
  printer.cut_unfinished_job();
  printer.close();
  ASSERT_EQ(file_text().size(), 21u) << "part of the job is left";
  EXPECT_EQ(file_text(), "an earlier run\nwhole\n");

  printer.start_job();
  printer.write("ended\n", 6);
  printer.end_job();
  printer.cut_unfinished_job();
  EXPECT_EQ(file_text(), "an earlier run\nwhole\nended\n") << "an ended job is whole";
  printer.start_job();
  printer.cut_unfinished_job();
  printer.close();
  EXPECT_EQ(file_text(), "an earlier run\nwhole\nended\n") << "a job with no byte";
}

// The file stays open between reports; one the user moved away or removed
// in the meantime gets no more reports, the file of that name does.
TEST_F(PrinterFileTest, AReportAfterTheFileWasRemovedOrReplacedGoesToTheFileOfThatName) {
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write("first\n", 6);
  EXPECT_EQ(printer.failure(), "");
  ASSERT_EQ(std::rename("printer.txt", "kept.txt"), 0);
  printer.start_job();
  printer.write("second\n", 7);
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(file_text(), "second\n");
  ASSERT_EQ(std::remove("printer.txt"), 0);
  put_file("made by the user\n");
  printer.start_job();
  printer.write("third\n", 6);
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(file_text(), "made by the user\nthird\n");
  std::ifstream kept("kept.txt", std::ios::binary);
  std::stringstream text;
  text << kept.rdbuf();
  EXPECT_EQ(text.str(), "first\n");
  std::remove("kept.txt");
}

TEST_F(PrinterFileTest, ADirectoryInItsPlaceFailsTheJobAndTheNextJobTriesAgain) {
  ASSERT_EQ(mkdir("printer.txt", 0755), 0);
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write("line\n", 5);
  EXPECT_EQ(printer.failure(), "printer.txt is not a regular file");
  EXPECT_TRUE(printer.cancel_job()) << "nothing of the job reached a file";
  ASSERT_EQ(rmdir("printer.txt"), 0);
  printer.write("dropped\n", 8);
  EXPECT_NE(printer.failure(), "") << "the failed job stays failed";
  printer.start_job();
  printer.write("line\n", 5);
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(file_text(), "line\n");
}

// A device in its place (here the one that is always full) is no file to
// print into, and nothing of the job is written to it.
TEST_F(PrinterFileTest, ADeviceInItsPlaceFailsTheJobWithoutAWrite) {
  ASSERT_EQ(symlink("/dev/full", "printer.txt"), 0);
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write("line\n", 5);
  EXPECT_EQ(printer.failure(), "printer.txt is not a regular file");
  EXPECT_TRUE(printer.cancel_job()) << "nothing of the job reached a file";
}

// The register's files as the program names them to the printer, and what
// each holds, laid out beside printer.txt; notes.dat is a link to a file
// elsewhere, as a user may make it.
const std::vector<std::string> NEVER_PRINTED = {"notes.dat", "notes.idx", "notes.idx-journal"};

class NeverPrintedTest : public PrinterFileTest {
 protected:
  void SetUp() override {
    PrinterFileTest::SetUp();
    ASSERT_EQ(mkdir("elsewhere", 0755), 0);
    put_file("the notes", "elsewhere/notes.dat");
    ASSERT_EQ(symlink("elsewhere/notes.dat", "notes.dat"), 0);
    put_file("the index", "notes.idx");
  }
  void expect_register_untouched() {
    EXPECT_EQ(text_of("notes.dat"), "the notes");
    EXPECT_EQ(text_of("notes.idx"), "the index");
    struct stat info;
    EXPECT_NE(lstat("notes.idx-journal", &info), 0) << "a journal was made";
  }
};

// printer.txt that leads to one of the register's files, by a link, a second
// name or a link to where the journal would be: the job fails before a byte
// is written, is told like any other failure, and leaves nothing to cut.
TEST_F(NeverPrintedTest, APrinterFileThatIsARegisterFileFailsTheJobWithoutAWrite) {
  struct Case {
    const char* name;
    bool hard;           // a second name rather than a symbolic link
    const char* target;  // what printer.txt leads to
    const char* failure;
  };
  const Case cases[] = {
      {"link to the index", false, "notes.idx", "printer.txt is the same file as notes.idx"},
      {"second name of the index", true, "notes.idx", "printer.txt is the same file as notes.idx"},
      // Another name for the file notes.dat leads to: the files are compared, not the names.
      {"link to the file notes.dat leads to", false, "elsewhere/notes.dat",
       "printer.txt is the same file as notes.dat"},
      {"link to the journal's place", false, "notes.idx-journal",
       "printer.txt is the same file as notes.idx-journal"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(c.hard ? link(c.target, "printer.txt") : symlink(c.target, "printer.txt"), 0);
    PrinterFile printer("printer.txt");
    printer.set_files_never_printed(NEVER_PRINTED);
    printer.start_job();
    printer.write("a report\n", 9);
    printer.flush();
    EXPECT_EQ(printer.failure(), c.failure);
    EXPECT_TRUE(printer.cancel_job()) << "nothing of the job reached a file";
    printer.close();
    expect_register_untouched();
    ASSERT_EQ(unlink("printer.txt"), 0);
  }
}

// The file kept open between reports is looked at again for each: a
// printer.txt the user turned into a link to the index fails that report,
// and one made a plain file again takes the next.
TEST_F(NeverPrintedTest, EachJobLooksAtTheFileItWouldPrintInto) {
  PrinterFile printer("printer.txt");
  printer.set_files_never_printed(NEVER_PRINTED);
  printer.start_job();
  printer.write("first\n", 6);
  EXPECT_EQ(printer.failure(), "");
  ASSERT_EQ(unlink("printer.txt"), 0);
  ASSERT_EQ(symlink("notes.idx", "printer.txt"), 0);
  printer.start_job();
  printer.write("second\n", 7);
  EXPECT_EQ(printer.failure(), "printer.txt is the same file as notes.idx");
  EXPECT_TRUE(printer.cancel_job());
  expect_register_untouched();
  ASSERT_EQ(unlink("printer.txt"), 0);
  printer.start_job();
  printer.write("third\n", 6);
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(file_text(), "third\n");
  // A link to any other file is printed through, as before.
  ASSERT_EQ(unlink("printer.txt"), 0);
  ASSERT_EQ(symlink("elsewhere/reports.txt", "printer.txt"), 0);
  printer.start_job();
  printer.write("fourth\n", 7);
  EXPECT_EQ(printer.failure(), "");
  EXPECT_EQ(text_of("elsewhere/reports.txt"), "fourth\n");
  expect_register_untouched();
}

using PrinterFileDeathTest = PrinterFileTest;

// Lets printer.txt grow by 100 bytes only, then prints 60 bytes and 100 in
// one job: the second write gets 40 of its bytes into the file and fails.
// Tells on standard error what the job saw and what the cut left.
[[noreturn]] void print_past_a_size_limit() {
  signal(SIGXFSZ, SIG_IGN);
  struct rlimit limit = {15 + 100, RLIM_INFINITY};
  if (setrlimit(RLIMIT_FSIZE, &limit) != 0) std::_Exit(3);
  PrinterFile printer("printer.txt");
  printer.start_job();
  printer.write(std::string(60, 'a').c_str(), 60);
  std::fprintf(stderr, "first [%s]\n", printer.failure().c_str());
  printer.write(std::string(100, 'b').c_str(), 100);
  // Asked before the file is looked at: the asking writes out what waits.
  std::string failure = printer.failure();
  std::fprintf(stderr, "second [%s] %zu\n", failure.c_str(), PrinterFileTest::file_text().size());
  bool cut = printer.cancel_job();
  std::fprintf(stderr, "cut %d [%s]\n", cut, PrinterFileTest::file_text().c_str());
  std::_Exit(0);
}

TEST_F(PrinterFileDeathTest, AWriteCutShortPartWayIsTakenOutAgain) {
  put_file("an earlier run\n");  // 15 bytes
  EXPECT_EXIT(print_past_a_size_limit(), testing::ExitedWithCode(0),
              testing::AllOf(testing::HasSubstr("first []\n"),
                             testing::HasSubstr(
                                 "second [printer.txt cannot be written: File too large] 115\n"),
                             testing::HasSubstr("cut 1 [an earlier run\n]")));
}

}  // namespace
