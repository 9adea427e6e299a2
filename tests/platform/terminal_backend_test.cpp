// The terminal platform on a stand-in terminal: keys come through a pipe,
// output goes to a temporary file, and the current directory is a fresh one
// for printer.txt. The ways out end the process, so they run as death tests.
#include "platform/terminal_backend.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

namespace {

using testing::HasSubstr;
using testing::Not;

class TerminalBackendTest : public testing::Test {
 protected:
  void SetUp() override {
    // The stand-in terminal has no size of its own; curses takes it from here.
    setenv("LINES", "25", 1);
    // The environment outlives a test, so both sizes are set with overwriting on each SetUp;
    // otherwise the 40 x 10 of the size notice test would carry over to whatever runs after it in
    // this process.
    setenv("COLUMNS", "80", 1);
    // mkdtemp writes the final name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/savnotes-backend-XXXXXX";
    ASSERT_NE(mkdtemp(pattern), nullptr);
    dir_ = pattern;
    // With a null buffer getcwd allocates the result itself, so the path is copied to old_dir_ and
    // the buffer freed here.
    char* cwd = getcwd(nullptr, 0);
    old_dir_ = cwd;
    std::free(cwd);
    ASSERT_EQ(chdir(dir_.c_str()), 0);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    // The stream takes over the read end, and fclose closes it with the stream. The write end
    // stays a bare descriptor, so typed bytes enter the pipe at once with no buffer to flush.
    keys_in_ = fdopen(fds[0], "r");
    keys_out_ = fds[1];
    screen_out_ = std::tmpfile();
    ASSERT_NE(screen_out_, nullptr);
  }

  void TearDown() override {
    // The platform was given both streams, so it has to go before they are closed below.
    terminal_.reset();
    if (keys_in_ != nullptr) std::fclose(keys_in_);
    if (keys_out_ >= 0) close(keys_out_);
    if (screen_out_ != nullptr) std::fclose(screen_out_);
    // TearDown runs even when an assertion stopped SetUp half way, so each piece is released only
    // if it was obtained. An empty old_dir_ means the directory was never changed.
    if (!old_dir_.empty()) {
      EXPECT_EQ(chdir(old_dir_.c_str()), 0);
    }
    // Depending on the test, printer.txt is a file, a directory or absent, so the results of these
    // calls are ignored. It has to be gone before the last rmdir, which takes only an empty
    // directory.
    std::remove((dir_ + "/printer.txt").c_str());
    rmdir((dir_ + "/printer.txt").c_str());
    rmdir(dir_.c_str());
  }

  TerminalPlatform& start(const char* term = "xterm-256color",
                          std::function<std::chrono::steady_clock::time_point()> key_clock =
                              std::chrono::steady_clock::now) {
    terminal_ = std::make_unique<TerminalPlatform>(keys_in_, screen_out_, term, key_clock);
    return *terminal_;
  }

  // The bytes wait in the pipe, so a test types first and reads afterwards on the same thread. The
  // length comes from the string's size, which lets zero bytes through.
  void type(const std::string& bytes) {
    ASSERT_EQ(write(keys_out_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

  // Here n counts codes, not keys: an extended key such as PgUp gives two, a 0 and then its own
  // code.
  std::vector<int> read_keys(int n) {
    std::vector<int> codes;
    for (int i = 0; i < n; ++i) codes.push_back(terminal_->read_key_code());
    return codes;
  }

  // Everything sent to the stand-in terminal so far.
  std::string screen_bytes() {
    // Bytes still in the stream's buffer are not yet in the file, and the second stream opened
    // below would miss them.
    std::fflush(screen_out_);
    std::string text;
    // Opening the file again through /proc gives a separate read position, so reading from the
    // start leaves the place where the platform writes next untouched. The temporary file has no
    // name to open it by.
    std::FILE* in =
        std::fopen(("/proc/self/fd/" + std::to_string(fileno(screen_out_))).c_str(), "rb");
    if (in == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
    return text;
  }

  // A cell is two bytes, the character and then its attribute, with 80 cells to a row. Row 2,
  // column 2 is cell 162, so its character is at byte 324 and its attribute at 325.
  static void put_text(uint8_t* page, int row, int col, const char* text, uint8_t attribute) {
    for (int i = 0; text[i] != '\0'; ++i) {
      page[(row * 80 + col + i) * 2] = static_cast<uint8_t>(text[i]);
      page[(row * 80 + col + i) * 2 + 1] = attribute;
    }
  }

  std::string dir_;
  std::string old_dir_;
  std::FILE* keys_in_ = nullptr;
  // Descriptor 0 is a valid one, so -1 stands for none and TearDown tests for >= 0.
  int keys_out_ = -1;
  std::FILE* screen_out_ = nullptr;
  std::unique_ptr<TerminalPlatform> terminal_;
};

// The low byte comes first: 0x2607 is held as 0x07 and then 0x26.
uint16_t bios_word(TerminalPlatform& t, uint16_t offset) {
  return static_cast<uint16_t>(t.bios_data(offset) | (t.bios_data(offset + 1) << 8));
}

// What the window manager concludes from the BIOS answers is checked where
// it runs on this backend (tests/window/terminal_display_test.cpp); the
// shifts are worked out here, as an 80386 does them.
TEST_F(TerminalBackendTest, ShiftCountsAreTakenModulo32) {
  TerminalPlatform& t = start();
  // 33 modulo 32 is 1, so the bit moves one place. A count of 16 stays 16 and pushes the bit out
  // of the 16-bit result, and 0x8001 shifted once is 0x10002, cut to 0x0002.
  EXPECT_EQ(t.shift_left(0x0001, 33), 0x0002);
  EXPECT_EQ(t.shift_left(0x0001, 16), 0x0000);
  EXPECT_EQ(t.shift_left(0x8001, 1), 0x0002);
}

TEST_F(TerminalBackendTest, BiosServicesKeepTheirStateInTheBiosData) {
  TerminalPlatform& t = start();
  t.set_cursor_position(0, 12, 40);
  t.set_cursor_position(3, 1, 2);
  t.set_cursor_shape(0x2607);
  t.set_visible_page(3);
  // Each page has its own two-byte cursor entry, column before row, so page 3 starts at offset 6.
  // Page 0 must still hold 40 and 12 after page 3 was set.
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS), 40);
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 1), 12);
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 6), 2);
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 7), 1);
  EXPECT_EQ(bios_word(t, BDA_CURSOR_TYPE), 0x2607);
  EXPECT_EQ(t.bios_data(BDA_ACTIVE_PAGE), 3);
  EXPECT_EQ(t.video_mode().active_page, 3);
  // Only the lowest bit may change: 0x61 becomes 0x60 and the other bits stay.
  t.set_bios_data(BDA_VIDEO_CONTROL, 0x61);
  t.enable_cursor_emulation();
  EXPECT_EQ(t.bios_data(BDA_VIDEO_CONTROL), 0x60);
}

TEST_F(TerminalBackendTest, WithoutColoursTheMonochromeSegmentIsTheOneShown) {
  TerminalPlatform& t = start("vt100");
  // Both segments are filled, so the output shows which one was picked and not merely that
  // something was drawn.
  put_text(t.display_memory(SEG_MONO), 2, 2, "MONOCHROME-CELLS", 0x07);
  put_text(t.display_memory(SEG_COLOUR), 3, 2, "COLOUR-CELLS", 0x07);
  t.flush_screen();
  std::string out = screen_bytes();
  EXPECT_THAT(out, HasSubstr("MONOCHROME-CELLS"));
  EXPECT_THAT(out, Not(HasSubstr("COLOUR-CELLS")));
}

TEST_F(TerminalBackendTest, ShowsTheVisiblePageOfTheColourSegment) {
  TerminalPlatform& t = start();
  uint8_t* colour = t.display_memory(SEG_COLOUR);
  put_text(colour, 5, 5, "PAGE-ZERO", 0x1F);
  // Pages start 4096 bytes apart although 80 x 25 cells fill only 4000, so page 1 does not follow
  // directly on the last cell of page 0.
  put_text(colour + 4096, 7, 5, "PAGE-ONE", 0x1F);
  put_text(t.display_memory(SEG_MONO), 6, 5, "MONO-SEGMENT", 0x07);
  t.flush_screen();
  std::string out = screen_bytes();
  EXPECT_THAT(out, HasSubstr("PAGE-ZERO"));
  EXPECT_THAT(out, Not(HasSubstr("PAGE-ONE")));
  EXPECT_THAT(out, Not(HasSubstr("MONO-SEGMENT")));
  t.set_visible_page(1);
  t.flush_screen();
  // The output accumulates over the test, but PAGE-ONE was absent from it above, so finding it now
  // shows that the second flush sent it.
  EXPECT_THAT(screen_bytes(), HasSubstr("PAGE-ONE"));
}

TEST_F(TerminalBackendTest, FlushSendsOnlyChangedCells) {
  TerminalPlatform& t = start();
  uint8_t* page = t.display_memory(SEG_COLOUR);
  put_text(page, 0, 0, "FIRST-TEXT", 0x1F);
  t.flush_screen();
  size_t after_first = screen_bytes().size();
  t.flush_screen();
  EXPECT_EQ(screen_bytes().size(), after_first) << "an unchanged screen sent bytes";
  put_text(page, 10, 10, "SECOND", 0x1F);
  t.flush_screen();
  std::string added = screen_bytes().substr(after_first);
  EXPECT_THAT(added, HasSubstr("SECOND"));
  EXPECT_THAT(added, Not(HasSubstr("FIRST-TEXT")));
  // Leaves room for a cursor move and a colour change around the six letters, but far too little
  // for a redraw of 2000 cells.
  EXPECT_LT(added.size(), 60u);
  // A repaint sends everything again.
  size_t before_repaint = screen_bytes().size();
  // The cells have not changed since the last flush, so without this call the flush after it would
  // send none of them.
  t.repaint_screen();
  t.flush_screen();
  EXPECT_THAT(screen_bytes().substr(before_repaint), HasSubstr("FIRST-TEXT"));
}

TEST_F(TerminalBackendTest, CellsGoOutAsTheirGlyphs) {
  TerminalPlatform& t = start();
  put_text(t.display_memory(SEG_COLOUR), 1, 1, "\xC9\xCD\xBB\x01\xB1", 0x13);
  t.flush_screen();
  EXPECT_THAT(screen_bytes(), HasSubstr("╔═╗☺▒"));
}

TEST_F(TerminalBackendTest, KeysBecomePcKeyCodes) {
  TerminalPlatform& t = start();
  t.video_mode();
  // xterm's sequences for PgUp, F1, F12 and Delete.
  type("a\r\x7f\x03\x1b[5~\x1bOP\x1b[24~\x1b[3~\xc3\xa9\xe2\x82\xacZ");
  // Thirteen codes: four single ones (DEL comes out as 8), four extended keys of two codes each,
  // and 0x82 for the two UTF-8 bytes of é.
  EXPECT_EQ(read_keys(13),
            (std::vector<int>{'a', 13, 8, 3, 0, 0x49, 0, 0x3B, 0, 0x86, 0, 0x53, 0x82}));
  // The euro sign has no byte and is passed over.
  EXPECT_EQ(t.read_key_code(), 'Z');
}

// The rules of time are checked on the key decoder itself; here the clock is
// one the test gives, so that what the key wait gives does not hang on how
// fast the machine reads the bytes.
TEST_F(TerminalBackendTest, EscapesAltAndModifiedKeysThroughTheKeyWait) {
  // No time passes: the bytes of each key come together.
  TerminalPlatform& t =
      start("xterm-256color", [] { return std::chrono::steady_clock::time_point(); });
  t.video_mode();
  // An unknown control sequence, Alt-X, Ctrl-Left, Ctrl-@, then a plain key.
  type(std::string("\x1b[99;5~q\x1bx\x1b[1;5D\0y", 18));
  EXPECT_EQ(read_keys(8), (std::vector<int>{'q', 0, 0x2D, 0, 0x73, 0, 3, 'y'}));
}

TEST_F(TerminalBackendTest, AKeyWhoseBytesAllCameIsWholeHoweverLateTheyAreRead) {
  // A machine so loaded that a second has gone each time the clock is read:
  // the escape delay has always run out by the next look.
  std::chrono::steady_clock::time_point now{};
  TerminalPlatform& t = start("xterm-256color", [&now] { return now += std::chrono::seconds(1); });
  t.video_mode();
  // Down in one write: the bytes already there are read before the ESC
  // held is ended, and "[" keeps the sequence however late it is read.
  type("\x1b[B");
  EXPECT_EQ(read_keys(2), (std::vector<int>{0, 0x50}));
  // ESC alone is ESC once nothing more comes; two ESCs are two keys.
  type("\x1b");
  EXPECT_EQ(t.read_key_code(), 27);
  type("\x1b\x1b");
  EXPECT_EQ(read_keys(2), (std::vector<int>{27, 27}));
  // And nothing is left over for the next key.
  type("z");
  EXPECT_EQ(t.read_key_code(), 'z');
}

TEST_F(TerminalBackendTest, StandardOutputLandsAtTheCursorAndIsKept) {
  TerminalPlatform& t = start();
  uint8_t* page = t.display_memory(SEG_COLOUR);
  t.set_cursor_position(0, 2, 0);
  t.stdout_write("Seek error\r\n", 12);
  // Row 2 starts at byte 320, and 20 bytes are ten cells of character and attribute. The literal
  // is in pieces because a hex escape takes in every hex digit after it: an e straight after \x07
  // would become part of the number.
  EXPECT_EQ(std::string(reinterpret_cast<char*>(page) + 2 * 80 * 2, 20), std::string("S\x07"
                                                                                     "e\x07"
                                                                                     "e\x07"
                                                                                     "k\x07"
                                                                                     " \x07"
                                                                                     "e\x07"
                                                                                     "r\x07"
                                                                                     "r\x07"
                                                                                     "o\x07"
                                                                                     "r\x07",
                                                                                     20));
  // The carriage return and line feed are carried out and not stored, leaving the cursor at column
  // 0 of row 3.
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS), 0);
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 1), 3);
}

TEST_F(TerminalBackendTest, ClsClearsTheVisiblePageAndHomesTheCursor) {
  TerminalPlatform& t = start();
  uint8_t* page = t.display_memory(SEG_COLOUR);
  for (size_t i = 0; i < 4000; i += 2) {
    page[i] = 'X';
    page[i + 1] = 0x1F;
  }
  t.set_cursor_position(0, 10, 10);
  t.run_command("dir");  // not carried out
  t.run_command("echo hello");
  // The commands before this must leave both page and cursor alone, or the check after CLS would
  // prove nothing.
  EXPECT_EQ(page[0], 'X');
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 1), 10);
  // Blanks around the command and the case of its letters make no difference.
  t.run_command(" CLS ");
  for (size_t i = 0; i < 4000; i += 2) {
    ASSERT_EQ(page[i], ' ') << i;
    ASSERT_EQ(page[i + 1], 0x07) << i;
  }
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS), 0);
  EXPECT_EQ(t.bios_data(BDA_CURSOR_POS + 1), 0);
  EXPECT_THAT(screen_bytes(), Not(HasSubstr("X"))) << "cls did not reach the terminal";
}

TEST_F(TerminalBackendTest, PrinterBytesAreAppendedExactly) {
  {
    std::ofstream old("printer.txt", std::ios::binary);
    old << "earlier run\n";
  }
  TerminalPlatform& t = start();
  t.printer_write("a\nb", 3);
  t.printer_write("\r\n\x0c", 3);
  // The end of a report asks whether the job failed, which writes out
  // whatever the printer has gathered.
  EXPECT_EQ(t.printer_job_failure(), "");
  std::ifstream in("printer.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "earlier run\na\nb\r\n\x0c");
}

// While the program waits for a key the user may open printer.txt: it holds
// every byte printed so far, though the job has not ended.
TEST_F(TerminalBackendTest, AKeyWaitWritesOutWhatThePrinterGathered) {
  TerminalPlatform& t = start();
  t.printer_start_job();
  t.printer_write("first page\n", 11);
  type("k");
  EXPECT_EQ(t.read_key_code(), 'k');
  std::ifstream in("printer.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  EXPECT_EQ(text.str(), "first page\n");
}

TEST_F(TerminalBackendTest, HeapGivesBlocksAndHonestFigures) {
  TerminalPlatform& t = start();
  void* block = t.heap_alloc(1320);
  ASSERT_NE(block, nullptr);
  std::memset(block, 0xAB, 1320);
  t.heap_free(block);
  EXPECT_GT(t.heap_free_far(), 0ul);
}

using TerminalBackendDeathTest = TerminalBackendTest;

// EXPECT_EXIT runs its block in a child process and matches the child's exit status and standard
// error. The order is fixed too: screen text first, then the notices as they were added, the empty
// one as a blank line.
TEST_F(TerminalBackendDeathTest, AFailingExitRepeatsWhatTheScreenShowedOnStandardError) {
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        t.video_mode();
        t.stdout_write("Index file error\r\n", 18);
        t.add_exit_notice("Too many Windows!");
        t.add_exit_notice("");
        t.add_exit_notice("Program halted.");
        t.exit_process(1);
      },
      testing::ExitedWithCode(1),
      HasSubstr("Index file error\nToo many Windows!\n\nProgram halted.\n"));
}

TEST_F(TerminalBackendDeathTest, ASuccessfulExitRepeatsNothing) {
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        t.video_mode();
        t.stdout_write("shown on the screen\r\n", 21);
        t.exit_process(0);
      },
      testing::ExitedWithCode(0), Not(HasSubstr("shown on the screen")));
}

// The report tells the user while the screen is there; the exit adds nothing.
TEST_F(TerminalBackendDeathTest, APrinterFileThatCannotBeOpenedFailsTheJobAndNotTheExit) {
  // Made before the child starts, so it finds the directory in place. The expression is anchored
  // at both ends, so a second message for the second write, or one at the exit, would fail the
  // test.
  ASSERT_EQ(mkdir("printer.txt", 0755), 0);
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        t.video_mode();
        t.printer_start_job();
        t.printer_write("line\n", 5);
        t.printer_write("line\n", 5);
        std::fprintf(stderr, "job: %s, %s\n", t.printer_job_failure().c_str(),
                     t.printer_cancel_job() ? "cut back" : "not cut back");
        t.exit_process(0);
      },
      testing::ExitedWithCode(0),
      testing::ContainsRegex("^job: printer.txt is not a regular file, cut back\n$"));
}

// A failing exit part way through a report (a fatal failure while it
// prints) leaves printer.txt with the whole reports before it, though more
// than one piece of the report had reached the file.
TEST_F(TerminalBackendDeathTest, AnExitInTheMiddleOfAReportTakesItOutOfPrinterTxt) {
  {
    std::ofstream old("printer.txt", std::ios::binary);
    old << "earlier report\n";
  }
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        t.video_mode();
        t.printer_start_job();
        const std::string part(200 * 1024, 'p');
        t.printer_write(part.data(), part.size());
        t.exit_process(1);
      },
      testing::ExitedWithCode(1), "");
  std::ifstream in("printer.txt", std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  ASSERT_EQ(text.str().size(), 15u) << "part of the report is left";
  EXPECT_EQ(text.str(), "earlier report\n");
}

// Writes to standard error because that is the stream a death test captures from the child.
void shutdown_hook_for_test() { std::fputs("shutdown hook ran\n", stderr); }

// Every signal that ends a process by default, the ones a user sends from
// the keyboard or the shell and the rest alike: the key wait sees it, the
// shutdown hook runs, and the process ends by the same signal.
struct EndingSignal {
  const char* name;
  int number;
};
// SIGRTMIN is worked out at run time on glibc, so the table cannot be constexpr. The names become
// parts of test names, where GoogleTest takes only letters, digits and underscores; hence
// SIGRTMIN_1.
const EndingSignal ENDING_SIGNALS[] = {
    {"SIGTERM", SIGTERM}, {"SIGHUP", SIGHUP},   {"SIGINT", SIGINT},
    {"SIGQUIT", SIGQUIT}, {"SIGUSR1", SIGUSR1}, {"SIGUSR2", SIGUSR2},
    {"SIGALRM", SIGALRM}, {"SIGPIPE", SIGPIPE}, {"SIGRTMIN_1", SIGRTMIN + 1},
};
// GoogleTest finds this by argument lookup when it prints a parameter. Without it the struct would
// be shown as raw bytes, pointer included.
void PrintTo(const EndingSignal& s, std::ostream* out) { *out << s.name; }

class EndingSignalDeathTest : public TerminalBackendTest,
                              public testing::WithParamInterface<EndingSignal> {};

// The hook is set before the signal is raised. KilledBySignal wants a real death by that signal,
// so an ordinary exit with any status fails, as would a key wait that returned and reached
// exit(0).
TEST_P(EndingSignalDeathTest, RunsTheShutdownHookAndEndsTheProcessByIt) {
  const int signal = GetParam().number;
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        platform_set_shutdown_hook(shutdown_hook_for_test);
        t.video_mode();
        raise(signal);
        t.read_key_code();
        std::fputs("the key wait returned\n", stderr);
        std::exit(0);
      },
      testing::KilledBySignal(signal), HasSubstr("shutdown hook ran"));
}

INSTANTIATE_TEST_SUITE_P(Signals, EndingSignalDeathTest, testing::ValuesIn(ENDING_SIGNALS),
                         [](const auto& info) { return std::string(info.param.name); });

// No key wait takes part: delay_ms itself has to act on the signal, or the child reaches exit(0)
// and fails. The empty pattern accepts whatever is on standard error.
TEST_F(TerminalBackendDeathTest, APauseSeesASignalToo) {
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        t.video_mode();
        raise(SIGTERM);
        t.delay_ms(10);
        std::exit(0);
      },
      testing::KilledBySignal(SIGTERM), "");
}

// The up arrow typed between x and the final ESC also begins with an ESC byte, so it has to be
// taken as one key and dropped. Status 3 marks a key wait that returned, which keeps it apart from
// the wanted 0.
TEST_F(TerminalBackendDeathTest, EscapeAtTheSizeNoticeEndsInOrderWithStatusZero) {
  // Replaces the 80 x 25 from SetUp before the platform is made, so that it starts on a terminal
  // that is too small.
  setenv("LINES", "10", 1);
  setenv("COLUMNS", "40", 1);
  EXPECT_EXIT(
      {
        TerminalPlatform& t = start();
        platform_set_shutdown_hook(shutdown_hook_for_test);
        t.video_mode();
        // Other keys at the notice are dropped; ESC is the way out.
        type("x\x1b[A\x1b");
        t.read_key_code();
        std::fputs("the key wait returned\n", stderr);
        std::exit(3);
      },
      testing::ExitedWithCode(0), HasSubstr("shutdown hook ran"));
}

}  // namespace
