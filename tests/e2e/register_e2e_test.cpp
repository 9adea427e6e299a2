// The register on the real program: notes entered, deleted and updated
// through the dialogs, then notes.dat and notes.idx read back byte for byte
// once the program has ended; refusals that must leave the files as they
// were; a second copy on the same register; a data file that cannot be
// opened for writing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "register_files.h"
#include "register_screens.h"
#include "tmux_session.h"

namespace {

// A record field of `width` bytes: its value, its NUL, the bytes that lay
// behind it in the buffer, and NULs up to the width.
std::string field(const std::string& value, const std::string& behind, size_t width) {
  std::string bytes = value + '\0' + behind;
  bytes.resize(width, '\0');
  return bytes;
}

std::string key_of(char c) { return std::string(1, c); }

// One note typed at the empty serial prompt and confirmed, waiting for each
// screen; ends with the message taken, before the next prompt.
void enter_note(TmuxSession& session, const std::string& typed, const std::string& shown, char face,
                char year, char month) {
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, serial_prompt_empty(pane), "the empty serial prompt");
  session.send_keys({typed, "Enter", key_of(face), key_of(year), key_of(month)});
  ASSERT_SCREEN(session, pane, check_data_shown(pane, shown), "Check Data for " + shown);
  session.send_keys({"Y"});
  ASSERT_SCREEN(session, pane, record_added_shown(pane, shown), "Record added to File!");
  session.send_keys({"x"});
}

// The note's entries sorted by key, then position: the order of duplicates
// is the index's business, which entries exist is not.
std::vector<IndexItem> sorted(std::vector<IndexItem> items) {
  std::sort(items.begin(), items.end());
  return items;
}

// The index read back; fails the test when it is not sound.
std::vector<IndexItem> index_entries(const TempDir& dir) {
  IndexReadBack back = read_index(dir.file("notes.idx"));
  for (const std::string& problem : back.problems) ADD_FAILURE() << "index_check: " << problem;
  EXPECT_EQ(back.failure, "");
  return back.entries;
}

void expect_only_register_files(const TempDir& dir) {
  std::vector<std::string> names = dir.entries();
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"notes.dat", "notes.idx"}));
}

int32_t little_endian(const std::string& bytes, size_t offset, int size) {
  uint32_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[offset + i]);
  return size == 2 ? static_cast<int16_t>(value) : static_cast<int32_t>(value);
}

std::string packed_entry(const IndexItem& item) {
  std::string bytes;
  for (int32_t word : {-1, item.rec_pos}) {
    for (int i = 0; i < 4; ++i) bytes += static_cast<char>(static_cast<uint32_t>(word) >> 8 * i);
  }
  return bytes + item.key + '\0';
}

TEST(RegisterFiles, EnteredNotesAreLaidOutByteForByte) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  {
    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(session));
    session.send_keys({"E"});
    // Typed too long and partly in lower case; then a short serial twice,
    // so that the shared buffer's remnants show behind the NULs.
    ASSERT_NO_FATAL_FAILURE(enter_note(session, "abcdefghijklMNOP", "ABCDEFGHIJKL", '9', '4', 'c'));
    ASSERT_NO_FATAL_FAILURE(enter_note(session, "q7", "Q7", '1', '1', '1'));
    ASSERT_NO_FATAL_FAILURE(enter_note(session, "Q7", "Q7", '5', '2', 'a'));
    PaneCapture pane;
    ASSERT_SCREEN(session, pane, serial_prompt_empty(pane), "the empty serial prompt");
    session.send_keys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(leave_from_entry_menu(session));
  }
  // The second and third notes show the shared buffer's remnants: the tail
  // of the first serial, and the face value's "00" and "0".
  const std::string expected_data = field("ABCDEFGHIJKL", "", 13) + field("10000", "", 6) +
                                    field("70", "", 3) + field("12", "", 3) +  //
                                    field("Q7", "DEFGHIJKL", 13) + field("25", "00", 6) +
                                    field("67", "", 3) + field("1", "", 3) +  //
                                    field("Q7", "DEFGHIJKL", 13) + field("200", "0", 6) +
                                    field("68", "", 3) + field("10", "", 3);
  EXPECT_EQ(dir.read("notes.dat"), expected_data);

  std::vector<IndexItem> entries = index_entries(dir);
  EXPECT_EQ(sorted(entries), (std::vector<IndexItem>{{"ABCDEFGHIJKL", 0}, {"Q7", 25}, {"Q7", 50}}));
  // Three entries fit the root, which lives in the header: the file is the
  // header alone, and the root's entries are packed in index order.
  std::string index_file = dir.read("notes.idx");
  ASSERT_EQ(index_file.size(), 1030u);
  std::string packed;
  for (const IndexItem& item : entries) packed += packed_entry(item);
  EXPECT_EQ(little_endian(index_file, 4, 2), static_cast<int32_t>(packed.size())) << "used";
  EXPECT_EQ(little_endian(index_file, 6, 4), -1) << "first child of a leaf root";
  EXPECT_EQ(index_file.substr(10, packed.size()), packed);
  EXPECT_EQ(little_endian(index_file, 1024, 4), -1) << "free list head";
  EXPECT_EQ(little_endian(index_file, 1028, 2), 1) << "height";
  expect_only_register_files(dir);
}

TEST(RegisterFiles, DeleteRemovesTheEntryAndUpdateAppendsARecordAndMovesTheEntry) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  // Laid out by the index library: the program must take it as its own.
  write_register(dir.path(), {{"AAA111", "10000", "70", "12"},
                              {"BBB222", "25", "67", "1"},
                              {"CCC333", "500", "69", "10"}});
  const std::string data_before = dir.read("notes.dat");
  {
    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(session));
    PaneCapture pane;
    session.send_keys({"X"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 6, " Delete a Note "), "the delete window");
    session.send_keys({"bbb222", "Enter"});
    ASSERT_SCREEN(session, pane, note_deleted_shown(pane, "bbb222"), "Note Deleted!");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the entry menu");

    session.send_keys({"U"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 5, " Update a Note "), "the update window");
    session.send_keys({"aaa111", "Enter"});
    ASSERT_SCREEN(session, pane,
                  row_contains(pane, 7, "1. Serial Number= AAA111") &&
                      row_contains(pane, 9, "2. Value = 10000") &&
                      row_contains(pane, 11, "3. Year = 70") &&
                      row_contains(pane, 13, "5. Month = 12") &&
                      row_contains(pane, 16, "Is this the record? (Y or N)"),
                  "the stored note");
    session.send_keys({"Y", "2", "1", "3"});
    ASSERT_SCREEN(session, pane, check_data_shown(pane, "AAA111"), "Check Data");
    session.send_keys({"Y"});
    ASSERT_SCREEN(session, pane, record_added_shown(pane, "AAA111"), "Record added to File!");
    session.send_keys({"x"});
    ASSERT_NO_FATAL_FAILURE(leave_from_entry_menu(session));
  }
  // The old records stay as they were; the update is one record more, the
  // stored note with new choices copied over its fields.
  const std::string new_record =
      field("AAA111", "", 13) + field("50", "00", 6) + field("67", "", 3) + field("3", "", 3);
  EXPECT_EQ(dir.read("notes.dat"), data_before + new_record);
  EXPECT_EQ(sorted(index_entries(dir)), (std::vector<IndexItem>{{"AAA111", 75}, {"CCC333", 50}}));
  expect_only_register_files(dir);
}

TEST(RegisterFiles, RefusalsAndUnknownSerialsLeaveBothFilesAsTheyWere) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  write_register(dir.path(), {{"AAA111", "10000", "70", "12"}, {"BBB222", "25", "67", "1"}});
  const std::string data_before = dir.read("notes.dat");
  const std::string index_before = dir.read("notes.idx");
  {
    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(session));
    PaneCapture pane;
    const char* not_found = "This Serial Number not in index file!";

    session.send_keys({"X", "NOSUCH1", "Enter"});
    ASSERT_SCREEN(session, pane, pane.has_text(13, 17, not_found), "not found at delete");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the entry menu");

    // Longer than any stored serial can be: never found, although entry
    // would have stored its first twelve characters.
    session.send_keys({"U", "AAA111AAA111A", "Enter"});
    ASSERT_SCREEN(session, pane, pane.has_text(13, 17, not_found), "not found at update");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the entry menu");

    session.send_keys({"U", "AAA111", "Enter"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 16, "Is this the record?"), "the stored note");
    session.send_keys({"N"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 18, "Record not adjusted"), "not adjusted");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the entry menu");

    session.send_keys({"U", "AAA111", "Enter"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 16, "Is this the record?"), "the stored note");
    session.send_keys({"Y", "1", "1", "1"});
    ASSERT_SCREEN(session, pane, check_data_shown(pane, "AAA111"), "Check Data");
    session.send_keys({"N"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 23, "Record not added to file!"),
                  "the update refused");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, entry_menu_shown(pane), "the entry menu");

    session.send_keys({"E", "CCC333", "Enter", "1", "1", "1"});
    ASSERT_SCREEN(session, pane, check_data_shown(pane, "CCC333"), "Check Data");
    session.send_keys({"Escape"});
    ASSERT_SCREEN(session, pane, row_contains(pane, 23, "Record not added to file!"),
                  "the entry refused");
    session.send_keys({"x"});
    ASSERT_SCREEN(session, pane, serial_prompt_empty(pane), "the empty serial prompt");
    session.send_keys({"Enter"});
    ASSERT_NO_FATAL_FAILURE(leave_from_entry_menu(session));
  }
  EXPECT_EQ(dir.read("notes.dat"), data_before);
  EXPECT_EQ(dir.read("notes.idx"), index_before);
  expect_only_register_files(dir);
}

TEST(OneProgramPerRegister, ASecondCopyIsRefusedAndChangesNothing) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  TmuxSession first(in_directory(dir.path()));
  ASSERT_EQ(first.error(), "");
  ASSERT_NO_FATAL_FAILURE(walk_to_entry_menu(first));
  first.send_keys({"E"});
  ASSERT_NO_FATAL_FAILURE(enter_note(first, "FIRST1", "FIRST1", '3', '3', '3'));
  PaneCapture pane;
  ASSERT_SCREEN(first, pane, serial_prompt_empty(pane), "the empty serial prompt");
  const std::string data_before = dir.read("notes.dat");
  const std::string index_before = dir.read("notes.idx");

  TerminalRun second = run_on_own_terminal(dir.path());
  EXPECT_EQ(second.status, 1);
  EXPECT_EQ(second.terminal_output, "") << "the second copy drew on its terminal";
  EXPECT_EQ(std::count(second.err.begin(), second.err.end(), '\n'), 1) << second.err;
  EXPECT_TRUE(!second.err.empty() && second.err.back() == '\n') << second.err;
  EXPECT_NE(second.err.find("in use"), std::string::npos) << second.err;
  EXPECT_EQ(dir.read("notes.dat"), data_before);
  EXPECT_EQ(dir.read("notes.idx"), index_before);
  expect_only_register_files(dir);

  // The first copy carries on undisturbed.
  first.send_keys({"Enter"});
  ASSERT_SCREEN(first, pane, entry_menu_shown(pane), "the entry menu of the first copy");
  first.send_keys({"E"});
  ASSERT_NO_FATAL_FAILURE(enter_note(first, "FIRST2", "FIRST2", '4', '4', '4'));
  ASSERT_SCREEN(first, pane, serial_prompt_empty(pane), "the empty serial prompt");
  first.send_keys({"Enter"});
  ASSERT_NO_FATAL_FAILURE(leave_from_entry_menu(first));
  EXPECT_EQ(sorted(index_entries(dir)), (std::vector<IndexItem>{{"FIRST1", 0}, {"FIRST2", 25}}));
}

// An existing notes.dat that the program may not open for reading and
// writing, or that is no regular file: it is never emptied or replaced, and
// nothing else is created. A fifo is refused at once, not waited on.
enum class Unopenable { READ_ONLY_FILE, DIRECTORY, FIFO };

const char* kind_name(Unopenable kind) {
  switch (kind) {
    case Unopenable::READ_ONLY_FILE:
      return "ReadOnlyFile";
    case Unopenable::DIRECTORY:
      return "Directory";
    case Unopenable::FIFO:
      return "Fifo";
  }
  return "?";
}

void PrintTo(Unopenable kind, std::ostream* os) { *os << kind_name(kind); }

class UnopenableDataFile : public testing::TestWithParam<Unopenable> {};

TEST_P(UnopenableDataFile, EndsWithUnableToOpenNotefileAndTouchesNothing) {
  SKIP_WITHOUT_TMUX();
  TempDir dir;
  if (GetParam() == Unopenable::READ_ONLY_FILE) {
    if (geteuid() == 0) {
      GTEST_SKIP() << "running as root, for whom file permissions do not bind; the directory "
                      "case shows the same refusal";
    }
    write_register(dir.path(), {{"AAA111", "10000", "70", "12"}});
    ASSERT_EQ(chmod(dir.file("notes.dat").c_str(), 0444), 0);
  } else if (GetParam() == Unopenable::DIRECTORY) {
    ASSERT_EQ(mkdir(dir.file("notes.dat").c_str(), 0755), 0);
  } else {
    ASSERT_EQ(mkfifo(dir.file("notes.dat").c_str(), 0644), 0);
  }
  // A fifo is not read here: that would wait for a writer.
  const std::string data_before =
      GetParam() == Unopenable::FIFO ? std::string() : dir.read("notes.dat");
  const std::string index_before = dir.read("notes.idx");
  std::vector<std::string> names_before = dir.entries();
  {
    TmuxSession session(in_directory(dir.path()));
    ASSERT_EQ(session.error(), "");
    EXPECT_EQ(session.wait_for_exit(), "EXIT=1") << session.stderr_text();
    PaneCapture pane;
    ASSERT_SCREEN(session, pane, pane.row_text(3) == "AFTER", "the shell after the program");
    EXPECT_EQ(pane.row_text(2), "Unable to open notefile") << pane.dump();
  }
  std::vector<std::string> names_after = dir.entries();
  std::sort(names_before.begin(), names_before.end());
  std::sort(names_after.begin(), names_after.end());
  EXPECT_EQ(names_after, names_before);
  struct stat st;
  ASSERT_EQ(stat(dir.file("notes.dat").c_str(), &st), 0);
  if (GetParam() == Unopenable::READ_ONLY_FILE) {
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0444u);
    EXPECT_EQ(dir.read("notes.dat"), data_before);
    EXPECT_EQ(dir.read("notes.idx"), index_before);
  } else if (GetParam() == Unopenable::DIRECTORY) {
    EXPECT_TRUE(S_ISDIR(st.st_mode));
    rmdir(dir.file("notes.dat").c_str());
  } else {
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
  }
}

INSTANTIATE_TEST_SUITE_P(Kinds, UnopenableDataFile,
                         testing::Values(Unopenable::READ_ONLY_FILE, Unopenable::DIRECTORY,
                                         Unopenable::FIFO),
                         [](const testing::TestParamInfo<Unopenable>& info) {
                           return std::string(kind_name(info.param));
                         });

// A directory in which no new file can be made, around notes.dat and
// notes.idx that can be written: the journal of the first save could never
// be made, so the program refuses at start, before it draws anything, and
// leaves every file as it was. Root ignores permissions, so as root the
// program runs as nobody, who owns the files but not the right to add one.
TEST(RegisterDirectory, ADirectoryThatTakesNoNewFileIsRefusedAtStart) {
  const uid_t nobody = 65534;
  TempDir dir;
  write_register(dir.path(), {{"AAA111", "10000", "70", "12"}});
  std::vector<std::string> argv{savnotes_binary()};
  if (geteuid() == 0) {
    for (const char* name : {"", "/notes.dat", "/notes.idx"})
      ASSERT_EQ(chown((dir.path() + name).c_str(), nobody, nobody), 0);
    argv.insert(argv.begin(),
                {"/usr/bin/setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"});
    if (access(argv[0].c_str(), X_OK) != 0) GTEST_SKIP() << "no setpriv to run as nobody";
  }
  const std::string data_before = dir.read("notes.dat");
  const std::string index_before = dir.read("notes.idx");

  ASSERT_EQ(chmod(dir.path().c_str(), 0555), 0);
  ProcessResult refused = run_program(argv, dir.path(), true);
  EXPECT_EQ(refused.status, 1);
  EXPECT_EQ(refused.out, "") << "nothing was drawn";
  EXPECT_EQ(refused.err,
            "savnotes: no change could be saved here: this directory does not let savnotes "
            "make a new file in it\n");
  EXPECT_EQ(dir.read("notes.dat"), data_before);
  EXPECT_EQ(dir.read("notes.idx"), index_before);
  EXPECT_EQ(dir.entries().size(), 2u);

  // The same files in a directory that takes new files pass this check and
  // go on to the terminal's (standard output here is no terminal).
  ASSERT_EQ(chmod(dir.path().c_str(), 0755), 0);
  ProcessResult passed = run_program(argv, dir.path(), true);
  EXPECT_EQ(passed.err.find("directory"), std::string::npos) << passed.err;
}

}  // namespace
