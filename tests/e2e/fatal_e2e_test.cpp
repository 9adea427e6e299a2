// A fatal index error in the middle of a change: the program ends at once
// with status 1 and the error line on standard error, gives the terminal
// back, and its clean-up writes nothing to the failing file, so the register
// stays as it was at its last commit. A failure at start-up, before the full
// screen has shown anything, is on the terminal once and not repeated.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "e2e_checks.h"
#include "index/index.h"
#include "register_files.h"
#include "tmux_session.h"

namespace {

constexpr int NOTES = 300;

std::string serial_of(int n) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "Q%011d", n);
  return serial;
}

void lay_out_register(const std::string& dir) {
  std::vector<NoteFields> notes;
  for (int n = 0; n < NOTES; ++n) notes.push_back({serial_of(n), "100", "67", "1"});
  write_register(dir, notes);
}

// The register of 300 notes has a root and several leaves. Another program
// spoils the own position of every leaf but the first while the index is
// open: the start, which checked the whole file, and the first leaf, which
// it holds, are behind, and an insertion of a key beyond the first leaf
// fails the checks when it gets there.
void spoil_leaves_but_the_first(const std::string& dir) {
  std::string idx = dir + "/notes.idx";
  std::fstream file(idx, std::ios::in | std::ios::out | std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  const std::string first_key = serial_of(0) + '\0';
  for (size_t node = HEADER_SIZE; node + NODE_SIZE <= bytes.size(); node += NODE_SIZE) {
    if (bytes.substr(node, NODE_SIZE).find(first_key) != std::string::npos) continue;
    file.seekp(static_cast<long>(node));
    const char spoiled[4] = {0x11, 0x22, 0x33, 0x00};
    file.write(spoiled, sizeof spoiled);
  }
}

TEST(FatalEnd, AnIndexReadErrorDuringAnEntryEndsWithoutTouchingTheRegister) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = lay_out_register;
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");

  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  spoil_leaves_but_the_first(session.dir().path());
  const std::string index_before = session.dir().read("notes.idx");
  const std::string data_before = session.dir().read("notes.dat");
  ASSERT_GT(index_before.size(), static_cast<size_t>(HEADER_SIZE + NODE_SIZE));
  session.send_keys({"s"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "E  (Enter Note Information)"),
                "the entry menu");
  session.send_keys({"e"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 21, "Enter Note Serial Number: "),
                "the serial prompt");
  session.send_keys({"Q", "5", "Enter", "1", "1", "1"});
  ASSERT_SCREEN(session, pane, pane.has_text(21, 20, "Is this record O.K.? (Y or N)"),
                "Check Data");
  session.send_keys({"y"});

  EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
  std::string err = session.dir().read("stderr.txt");
  EXPECT_NE(err.find("ERROR WHILE READING FILE - Record Number "), std::string::npos) << err;
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  std::string stty = session.dir().read("stty.txt");
  EXPECT_EQ(stty.find("-icanon"), std::string::npos) << stty;
  EXPECT_EQ(stty.find("-echo "), std::string::npos) << stty;

  EXPECT_TRUE(session.dir().read("notes.idx") == index_before) << "the index was written to";
  EXPECT_TRUE(session.dir().read("notes.dat") == data_before) << "the data file was written to";
  EXPECT_FALSE(session.dir().exists("notes.idx-journal"));
}

int rows_reading(const PaneCapture& pane, const std::string& text) {
  int count = 0;
  for (int row = 1; row <= pane.rows(); ++row) count += pane.row_text(row) == text;
  return count;
}

// The message of a start-up failure reaches the plain terminal, where the
// user reads it after the program has ended; standard error gets nothing
// more, since no screen ever covered it.
TEST(FatalEnd, AStartUpFailureIsOnTheTerminalOnceAndNotRepeated) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* what;
    std::function<void(const std::string&)> prepare;
    std::string line;
  };
  const Case cases[] = {
      {"notes.dat a directory",
       [](const std::string& dir) { mkdir((dir + "/notes.dat").c_str(), 0755); },
       "Unable to open notefile"},
      {"notes.idx missing beside notes",
       [](const std::string& dir) {
         write_register(dir, {{"A100", "25", "67", "1"}});
         std::remove((dir + "/notes.idx").c_str());
       },
       "  ERROR - CANNOT OPEN/CLOSE FILE - Record Number 0"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    SessionOptions options;
    options.prepare = c.prepare;
    TmuxSession session(options);
    ASSERT_EQ(session.error(), "");
    EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
    PaneCapture pane;
    ASSERT_SCREEN(session, pane, rows_reading(pane, "AFTER") == 1, "the shell after the program");
    EXPECT_EQ(rows_reading(pane, c.line), 1) << pane.dump();
    EXPECT_EQ(session.stderr_text(), "");
  }
}

}  // namespace

namespace {

// A register that fails the start's checks as a whole ends the program
// before the title screen, with its line on standard error and nothing
// written: an index whose root sends two links to one leaf (one changed
// child position, as a flipped bit leaves it; every node is sound alone),
// and a notes.dat from an older backup, shorter than the records the index
// names.
TEST(FatalEnd, ARegisterThatFailsTheStartChecksEndsBeforeTheTitleScreen) {
  SKIP_WITHOUT_TMUX();
  struct Case {
    const char* name;
    // Damages the register in the directory; the line the start must end with.
    std::string (*damage)(const std::string& dir);
  };
  const Case cases[] = {
      {"two links to one leaf",
       [](const std::string& dir) {
         std::fstream file(dir + "/notes.idx", std::ios::in | std::ios::out | std::ios::binary);
         IndexHeader header;
         file.read(reinterpret_cast<char*>(&header), sizeof header);
         // The first entry's child becomes the root's first child, which the
         // walk then reaches a second time.
         std::memcpy(header.root.entries, &header.root.first_child, sizeof(int32_t));
         file.seekp(0);
         file.write(reinterpret_cast<const char*>(&header), sizeof header);
         return "ERROR WHILE READING FILE - Record Number " +
                std::to_string(header.root.first_child);
       }},
      {"notes.dat cut short",
       [](const std::string& dir) {
         EXPECT_EQ(truncate((dir + "/notes.dat").c_str(), 100 * RECORD_SIZE), 0);
         return std::string(
             "savnotes: the register is damaged: notes.idx names records that notes.dat does "
             "not hold; run savnotes --check to see what is wrong");
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    lay_out_register(dir.path());
    const std::string line = c.damage(dir.path());
    const std::string index_before = dir.read("notes.idx");
    const std::string data_before = dir.read("notes.dat");
    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
    // The line is on the terminal once, from the program or repeated on
    // standard error, since no screen was ever over it.
    PaneCapture pane;
    ASSERT_SCREEN(session, pane, rows_reading(pane, "AFTER") == 1, "the shell after the program");
    std::string err = session.stderr_text();
    EXPECT_EQ(rows_reading(pane, "  " + line) + (err.find(line) != std::string::npos ? 1 : 0), 1)
        << pane.dump() << err;
    EXPECT_EQ(session.display("#{alternate_on}"), "0");
    EXPECT_TRUE(dir.read("notes.idx") == index_before) << "the index was written to";
    EXPECT_TRUE(dir.read("notes.dat") == data_before) << "the data file was written to";
    std::vector<std::string> names = dir.entries();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"notes.dat", "notes.idx"}));
  }
}

}  // namespace

namespace {

const std::string DATA_FILE_MISSING =
    "savnotes: notes.dat is missing but notes.idx is not an empty index; put notes.dat back, or "
    "remove notes.idx to start a new register";

// The rows of the pane run together, for a line wider than the terminal.
std::string pane_text(const PaneCapture& pane) {
  std::string text;
  for (int row = 1; row <= pane.rows(); ++row) text += pane.row_text(row);
  return text;
}

int occurrences(const std::string& text, const std::string& line) {
  int count = 0;
  for (size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++count;
  return count;
}

std::string file_bytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// notes.dat moved away from a register of 300 notes: the full-screen start,
// the check and the export each refuse in one line with status 1 and touch
// nothing, notes.idx in the directory or a link to it elsewhere. With
// notes.dat back the register is whole.
TEST(FatalEnd, AMissingDataFileBesideItsIndexIsRefusedInEveryMode) {
  SKIP_WITHOUT_TMUX();
  for (bool linked : {false, true}) {
    SCOPED_TRACE(linked ? "notes.idx a link to a file elsewhere" : "notes.idx in the directory");
    TempDir dir;
    TempDir elsewhere;
    lay_out_register(dir.path());
    ASSERT_EQ(std::rename(dir.file("notes.dat").c_str(), elsewhere.file("notes.dat").c_str()), 0);
    std::string index_path = dir.file("notes.idx");
    if (linked) {
      index_path = elsewhere.file("notes.idx");
      ASSERT_EQ(std::rename(dir.file("notes.idx").c_str(), index_path.c_str()), 0);
      ASSERT_EQ(symlink(index_path.c_str(), dir.file("notes.idx").c_str()), 0);
    }
    const std::string index_before = file_bytes(index_path);
    ASSERT_GT(index_before.size(), static_cast<size_t>(HEADER_SIZE + NODE_SIZE));

    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
    PaneCapture pane;
    ASSERT_SCREEN(session, pane, rows_reading(pane, "AFTER") == 1, "the shell after the program");
    std::string err = session.stderr_text();
    // On the terminal once, from the program or repeated on standard error.
    EXPECT_EQ(occurrences(pane_text(pane), DATA_FILE_MISSING) + occurrences(err, DATA_FILE_MISSING),
              1)
        << pane.dump() << err;
    EXPECT_EQ(session.display("#{alternate_on}"), "0");

    for (const char* mode : {"--check", "--export"}) {
      std::vector<std::string> argv{savnotes_binary(), mode};
      if (std::string(mode) == "--export") argv.push_back("csv");
      ProcessResult result = run_program(argv, dir.path(), false);
      EXPECT_EQ(result.status, 1) << mode;
      EXPECT_EQ(result.out, "") << mode;
      EXPECT_EQ(result.err, DATA_FILE_MISSING + "\n") << mode;
    }

    std::vector<std::string> names = dir.entries();
    EXPECT_EQ(names, std::vector<std::string>{"notes.idx"}) << "nothing was made";
    struct stat link_stat;
    ASSERT_EQ(lstat(dir.file("notes.idx").c_str(), &link_stat), 0);
    EXPECT_EQ(S_ISLNK(link_stat.st_mode), linked);
    EXPECT_TRUE(file_bytes(index_path) == index_before) << "notes.idx was written to";

    ASSERT_EQ(std::rename(elsewhere.file("notes.dat").c_str(), dir.file("notes.dat").c_str()), 0);
    ProcessResult check = run_program({savnotes_binary(), "--check"}, dir.path(), false);
    EXPECT_EQ(check.status, 0) << check.out << check.err;
    EXPECT_NE(check.out.find("notes registered: 300\n"), std::string::npos) << check.out;
  }
}

}  // namespace
