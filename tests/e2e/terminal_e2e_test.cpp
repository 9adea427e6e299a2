// The terminal around the program: given back as it was after ESC and after
// a signal from outside, the notice on a terminal that is too small and ESC
// there, the size taken from the terminal and not from the environment, a
// stop and a continue, and the refusal to start without a usable terminal.
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/ptrace.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e_checks.h"
#include "register_files.h"
#include "tmux_session.h"

namespace {

std::set<std::string> stty_flags(const std::string& stty_output) {
  std::set<std::string> flags;
  std::istringstream words(stty_output);
  std::string word;
  while (words >> word) {
    if (!word.empty() && word.back() == ';') word.pop_back();
    flags.insert(word);
  }
  return flags;
}

// After the program: the shell's lines on a plain screen in default colours,
// line mode and echo on, the cursor visible, the alternate screen left.
void expect_terminal_given_back(TmuxSession& session) {
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, pane.row_text(2) == "AFTER", "the shell's line after the program");
  EXPECT_EQ(pane.row_text(1), "BEFORE") << pane.dump();
  for (int row = 3; row <= pane.rows(); ++row) EXPECT_EQ(pane.row_text(row), "") << pane.dump();
  for (int row = 1; row <= pane.rows(); ++row) {
    for (int col = 1; col <= 80; ++col) {
      const PaneCell& cell = pane.at(row, col);
      ASSERT_TRUE(cell.fg == -1 && cell.bg == -1 && !cell.bold && !cell.blink && !cell.reverse &&
                  !cell.underline)
          << "stray attributes at row " << row << ", column " << col;
    }
  }
  std::set<std::string> flags = stty_flags(session.dir().read("stty.txt"));
  for (const char* flag : {"echo", "icanon", "isig", "icrnl", "opost"}) {
    EXPECT_TRUE(flags.count(flag)) << flag << " is off:\n" << session.dir().read("stty.txt");
  }
  EXPECT_EQ(session.display("#{alternate_on} #{cursor_flag}"), "0 1");
}

TEST(Exit, EscapeAtTheMainMenuEndsWithStatusZeroAndGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
  EXPECT_EQ(session.dir().read("stderr.txt"), "");
  expect_terminal_given_back(session);
}

class SignalTest : public testing::TestWithParam<int> {};

TEST_P(SignalTest, EndsByTheSignalAndGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  int pid = session.savnotes_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, GetParam()), 0);
  // The shell reports a death by signal n as status 128 + n.
  EXPECT_EQ(session.wait_for_exit(), "EXIT=" + std::to_string(128 + GetParam()));
  expect_terminal_given_back(session);
}

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalTest,
                         testing::Values(SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1),
                         [](const testing::TestParamInfo<int>& info) {
                           return std::string("SIG") + sigabbrev_np(info.param);
                         });

// A signal that ends the program ends it in the middle of long work too,
// with the clean-up and the terminal given back as at a key wait: while the
// all-notes report copies the register into its work files, and while it
// prints, after a whole report printed before it. The program is followed
// from one system call to the next and stopped at the first after which
// the work shows in its files, so that the signal is sure to come with most
// of the work still to do, and continued once the signal is pending.
// printer.txt then holds the whole earlier report and nothing of the one
// the signal ended.
constexpr int LONG_REGISTER_NOTES = 20000;

std::vector<std::pair<std::string, std::string>> long_register_files() {
  static const std::vector<std::pair<std::string, std::string>> files = [] {
    std::vector<NoteFields> notes;
    for (int n = 0; n < LONG_REGISTER_NOTES; ++n)
      notes.push_back({std::to_string(100000 + n), "100", n % 2 ? "68" : "70", "7"});
    TempDir dir;
    write_register(dir.path(), notes);
    return std::vector<std::pair<std::string, std::string>>{{"notes.dat", dir.read("notes.dat")},
                                                            {"notes.idx", dir.read("notes.idx")}};
  }();
  return files;
}

// The process's state letter in /proc/<pid>/stat ('R', 'S', 'T', ...); 0
// when there is no such process.
char process_state(int pid) {
  std::ifstream file("/proc/" + std::to_string(pid) + "/stat");
  std::string stat((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
  size_t close = stat.rfind(')');
  return close == std::string::npos || close + 2 >= stat.size() ? 0 : stat[close + 2];
}

// Stops the process and waits until it stands stopped.
bool stop_process(int pid) {
  return kill(pid, SIGSTOP) == 0 &&
         poll_until([&] { return process_state(pid) == 'T'; }, std::chrono::milliseconds(0));
}

// Continues the stopped process and follows it from one system call to the
// next under ptrace, leaving it stopped at the first call after which
// `done` holds; signals meanwhile reach it as before. So work is caught at
// its first sign, however fast it runs and however loaded the machine.
// false when the process cannot be followed or ends first.
bool continue_until_first_call_after(int pid, const std::function<bool()>& done) {
  if (ptrace(PTRACE_SEIZE, pid, nullptr, PTRACE_O_TRACESYSGOOD) != 0) {
    // Where the system forbids it (a non-root user under Yama's ptrace
    // scope 1, say), the test cannot run: say why.
    ADD_FAILURE() << "cannot follow the program with ptrace: " << std::strerror(errno);
    return false;
  }
  int status = 0;
  if (ptrace(PTRACE_INTERRUPT, pid, nullptr, nullptr) != 0 ||
      waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status) || kill(pid, SIGCONT) != 0)
    return false;
  long pass_on = 0;  // a signal the process was about to take, given back
  for (;;) {
    if (ptrace(PTRACE_SYSCALL, pid, nullptr, pass_on) != 0) return false;
    pass_on = 0;
    if (waitpid(pid, &status, __WALL) != pid || !WIFSTOPPED(status)) return false;
    int signal = WSTOPSIG(status);
    if (signal == (SIGTRAP | 0x80)) {
      if (done()) break;
    } else if (status >> 16 == 0) {
      pass_on = signal;  // a signal-delivery stop, not one of ptrace's own
    }
  }
  // The stop is pending as the process is let go, so that it stops at once.
  return kill(pid, SIGSTOP) == 0 && ptrace(PTRACE_DETACH, pid, nullptr, nullptr) == 0 &&
         poll_until([&] { return process_state(pid) == 'T'; }, std::chrono::milliseconds(0));
}

int64_t size_of(const TempDir& dir, const std::string& name) {
  struct stat info;
  return stat(dir.file(name).c_str(), &info) == 0 ? info.st_size : -1;
}

enum class LongWork { COPYING, PRINTING };

struct SignalInWork {
  LongWork work;
  int signal;
};

void PrintTo(const SignalInWork& param, std::ostream* out) {
  *out << (param.work == LongWork::COPYING ? "copying" : "printing") << ", SIG"
       << sigabbrev_np(param.signal);
}

class SignalInLongWorkTest : public testing::TestWithParam<SignalInWork> {};

TEST_P(SignalInLongWorkTest, EndsTheProgramThereAndGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  const SignalInWork param = GetParam();
  SessionOptions options;
  options.files = long_register_files();
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  int pid = session.savnotes_pid();
  ASSERT_GT(pid, 0);
  const TempDir& dir = session.dir();
  std::string watched;
  std::string earlier;    // printer.txt after the whole report before
  std::string start_key;  // the key that starts the work
  if (param.work == LongWork::COPYING) {
    session.send_keys({"r"});
    ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate"), "reports menu");
    start_key = "b";
    watched = "nsort.dat";
  } else {
    ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
    ASSERT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
    earlier = dir.read("printer.txt");
    ASSERT_FALSE(earlier.empty());
    ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
    ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
    session.send_keys({"p"});
    ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
    start_key = "Enter";
    watched = "printer.txt";
  }
  const int64_t before = static_cast<int64_t>(earlier.size());
  ASSERT_TRUE(stop_process(pid));
  session.send_keys({start_key});
  ASSERT_TRUE(continue_until_first_call_after(pid, [&] { return size_of(dir, watched) > before; }))
      << watched << " never grew";
  if (param.work == LongWork::PRINTING) {
    // What the program may hold back is at most one piece of 64 KiB: with
    // more than that still missing, the report was under way at the stop.
    ASSERT_LT(size_of(dir, watched), 2 * before - 2 * 64 * 1024)
        << "the second report was nearly whole at the stop; the register is too small";
  }
  ASSERT_EQ(kill(pid, param.signal), 0);
  ASSERT_EQ(kill(pid, SIGCONT), 0);

  EXPECT_EQ(session.wait_for_exit(), "EXIT=" + std::to_string(128 + param.signal));
  expect_terminal_given_back(session);
  if (param.work == LongWork::COPYING) {
    // The copy and the sort index are made one after the other; the run
    // ended before the sort index held every note.
    if (dir.exists("nsort.idx")) {
      IndexReadBack sorted = read_index(dir.file("nsort.idx"));
      EXPECT_LT(sorted.entries.size(), static_cast<size_t>(LONG_REGISTER_NOTES));
    }
  } else {
    std::string printed = dir.read("printer.txt");
    EXPECT_EQ(printed.size(), earlier.size()) << "part of the report the signal ended is left";
    EXPECT_TRUE(printed == earlier) << "the earlier report is not as it was";
  }
}

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalInLongWorkTest,
                         testing::Values(SignalInWork{LongWork::COPYING, SIGTERM},
                                         SignalInWork{LongWork::COPYING, SIGHUP},
                                         SignalInWork{LongWork::PRINTING, SIGTERM},
                                         SignalInWork{LongWork::PRINTING, SIGHUP},
                                         SignalInWork{LongWork::PRINTING, SIGINT}),
                         [](const testing::TestParamInfo<SignalInWork>& info) {
                           return std::string(info.param.work == LongWork::COPYING ? "Copying"
                                                                                   : "Printing") +
                                  "_SIG" + sigabbrev_np(info.param.signal);
                         });

// The notice: lines one below the other, none wider than the terminal, that
// name the size wanted and ESC, and nothing else shows.
std::string size_notice_text(const PaneCapture& pane, int width) {
  std::string text;
  int first = 0, last = 0;
  for (int row = 1; row <= pane.rows(); ++row) {
    std::string line = pane.row_text(row);
    if (line.empty()) continue;
    if (utf8_length(line) > width) return "";
    if (first == 0) first = row;
    last = row;
    size_t start = line.find_first_not_of(' ');
    if (!text.empty()) text += ' ';
    text += line.substr(start);
  }
  for (int row = first; row <= last && first != 0; ++row) {
    if (pane.row_text(row).empty()) return "";  // two separate blocks of text
  }
  return text;
}

bool size_notice_shown(const PaneCapture& pane, int width = 80) {
  std::string text = size_notice_text(pane, width);
  return text.find("80 x 25") != std::string::npos && text.find("ESC") != std::string::npos;
}

TEST(SmallTerminal, ShowsTheNoticeAndComesBackWhenResized) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.width = 70;
  options.height = 20;
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, size_notice_shown(pane), "the notice on a 70 x 20 terminal");

  // A key typed at the notice is not the program's: the title screen stays.
  // The terminal grows only once the program has read the key, at the
  // notice.
  session.send_keys({"x"});
  ASSERT_TRUE(poll_until([&] { return session.keys_read(); })) << "the key was never read";
  session.resize(80, 25);
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen after the resize");
  EXPECT_TRUE(pane.has_text(6, 31, "U.S.  SAVINGS NOTE")) << pane.dump();
  // ESC goes on from the title screen to the main menu. Had the key reached
  // the program, the main menu would have been showing already and ESC
  // would end the program, which the notice below would then not show.
  session.send_keys({"Escape"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");

  // Shrinking and growing again redraws everything, shadow included.
  session.resize(79, 25);
  ASSERT_SCREEN(session, pane, size_notice_shown(pane), "the notice on a 79 x 25 terminal");
  session.resize(80, 25);
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu after the resize");
  expect_frame(pane, 5, 14, 11, 53, {{37, 42}});
  EXPECT_EQ(pane.at(16, 40).bg, 0);
  EXPECT_EQ(pane.at(1, 1).bg, 7);
  EXPECT_TRUE(pane.has_text(25, 61, "press any key ...")) << pane.dump();
}

TEST(SmallTerminal, ALargerTerminalShowsTheScreenCentred) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.width = 100;
  options.height = 31;
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  // 10 columns and 3 rows to the left of and above the 80 x 25 screen.
  ASSERT_SCREEN(session, pane,
                pane.has_text(25, 37, "Dedicated to U.S. Veterans") &&
                    pane.has_text(28, 71, "press any key ..."),
                "the title screen, centred");
  EXPECT_EQ(pane.at(6, 30).glyph, "╔");
  EXPECT_EQ(pane.at(4, 11).bg, 7);
  EXPECT_NE(pane.at(3, 11).bg, 7);
  EXPECT_NE(pane.at(4, 10).bg, 7);
}

// A terminal that cannot be made larger (a fixed console, a phone) is left
// with ESC, in the same order as a signal from outside, with status 0.
TEST(SmallTerminal, EscapeAtTheNoticeEndsTheProgramAndGivesTheTerminalBack) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.width = 40;
  options.height = 10;
  // A register of one note, so that its files can be seen to stay whole.
  options.prepare = [](const std::string& dir) { write_register(dir, {{"A1", "100", "67", "1"}}); };
  TmuxSession session(options);
  const std::string data_before = session.dir().read("notes.dat");
  const std::string index_before = session.dir().read("notes.idx");
  ASSERT_EQ(data_before.size(), 25u);
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, size_notice_shown(pane, 40), "the notice on a 40 x 10 terminal");
  std::string text = size_notice_text(pane, 40);
  EXPECT_NE(text.find("40 x 10"), std::string::npos) << pane.dump();

  session.send_keys({"x", "Up"});  // not a way out
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
  EXPECT_EQ(session.dir().read("stderr.txt"), "");
  expect_terminal_given_back(session);
  EXPECT_TRUE(session.dir().read("notes.dat") == data_before);
  EXPECT_TRUE(session.dir().read("notes.idx") == index_before);
}

// LINES and COLUMNS left in the environment are not the terminal's size.
class StaleSizeTest : public testing::TestWithParam<std::vector<std::string>> {};

TEST_P(StaleSizeTest, TheSizeComesFromTheTerminal) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.environment = GetParam();
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen in 80 x 25");
  // And after a resize, centred in the new size.
  session.resize(100, 31);
  ASSERT_SCREEN(session, pane,
                pane.has_text(25, 37, "Dedicated to U.S. Veterans") &&
                    pane.has_text(28, 71, "press any key ..."),
                "the title screen centred in 100 x 31");
  session.resize(80, 24);
  ASSERT_SCREEN(session, pane, size_notice_shown(pane), "the notice in 80 x 24");
}

INSTANTIATE_TEST_SUITE_P(Environment, StaleSizeTest,
                         testing::Values(std::vector<std::string>{"LINES=24"},
                                         std::vector<std::string>{"LINES=50", "COLUMNS=132"}),
                         [](const testing::TestParamInfo<std::vector<std::string>>& info) {
                           return std::string(info.param.size() == 1 ? "TooFewLines" : "TooLarge");
                         });

// The terminal settings of the pane, as `stty -a` shows them.
std::set<std::string> pane_tty_flags(TmuxSession& session) {
  std::string tty = session.display("#{pane_tty}");
  return stty_flags(run_program({"/bin/sh", "-c", "stty -a < '" + tty + "'"}, "/", false).out);
}

TEST(Stop, AfterAStopAndAContinueKeysWorkAtOnceOnAFreshScreen) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  int pid = session.savnotes_pid();
  ASSERT_GT(pid, 0);
  ASSERT_EQ(kill(pid, SIGSTOP), 0);
  // While it is stopped, the terminal is the shell's: its own modes, its text.
  std::string tty = session.display("#{pane_tty}");
  ASSERT_EQ(run_program({"/bin/sh", "-c",
                         "stty sane < '" + tty + "' && printf '\\r[1]+ Stopped' > '" + tty + "'"},
                        "/", false)
                .status,
            0);
  ASSERT_SCREEN(session, pane,
                pane.row_text(pane.rows()).find("Stopped") != std::string::npos ||
                    pane.dump().find("[1]+ Stopped") != std::string::npos,
                "the shell's text over the screen");
  ASSERT_TRUE(pane_tty_flags(session).count("icanon"));
  ASSERT_EQ(kill(pid, SIGCONT), 0);
  ASSERT_SCREEN(session, pane,
                title_screen_shown(pane) && pane.dump().find("Stopped") == std::string::npos,
                "the title screen redrawn whole");
  std::set<std::string> flags = pane_tty_flags(session);
  EXPECT_TRUE(flags.count("-icanon") && flags.count("-echo")) << "still in the shell's modes";
  // One key, no Enter, goes on at once.
  session.send_keys({"x"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu after one key");
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
}

// ESC then ESC quickly, as a user backing out of two screens: the first goes
// on from the title screen, the second leaves the main menu.
TEST(Exit, TwoQuickEscapesAreTwoKeys) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  session.send_keys({"Escape", "Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
  expect_terminal_given_back(session);
}

// A cursor key is one key: tmux sends its bytes in one write, and the
// program reads the bytes already there before it ends an ESC, however
// loaded the machine. (How the bytes of a key parted on a slow link, ESC
// alone and ESC with a letter are told apart in time is the key decoder's
// to show, on a clock of its tests' own.) Down is a key the main menu
// ignores, and it leaves the reports menu as any key but A and B does.
TEST(Keys, ACursorKeyIsOneKey) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  // ESC alone would quit; the reports menu after it shows it did not.
  session.send_keys({"Down", "r"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate"), "the reports menu");
  // ESC [ alone would be dropped as a cut sequence, and B start the
  // all-notes report instead of the main menu coming back.
  session.send_keys({"Down"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu after Down");
  // ESC alone still quits once no more bytes come.
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");
}

// A terminal type that cannot place the cursor is refused before anything
// is drawn, as an unknown one is.
TEST(Startup, ATerminalWithoutCursorAddressingIsRefused) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.environment = {"TERM=dumb"};
  TmuxSession session(options);
  ASSERT_EQ(session.error(), "");
  EXPECT_EQ(session.wait_for_exit(), "EXIT=1");
  std::string err = session.dir().read("stderr.txt");
  EXPECT_EQ(err.rfind("savnotes: ", 0), 0u) << err;
  EXPECT_NE(err.find("dumb"), std::string::npos) << err;
  EXPECT_EQ(err.find('\n'), err.size() - 1) << "not one line: " << err;
  PaneCapture pane;
  ASSERT_SCREEN(session, pane, pane.row_text(2) == "AFTER", "the shell's line after the program");
  EXPECT_EQ(pane.row_text(1), "BEFORE") << pane.dump();
  EXPECT_EQ(session.display("#{alternate_on}"), "0");
  for (const char* name : {"notes.dat", "notes.idx", "printer.txt"}) {
    EXPECT_FALSE(session.dir().exists(name)) << name;
  }
}

// Both checks come before anything else, so nothing is drawn or created.
void expect_refused(const ProcessResult& result, const TempDir& dir) {
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.out, "");
  ASSERT_FALSE(result.err.empty());
  EXPECT_EQ(result.err.rfind("savnotes: ", 0), 0u) << result.err;
  EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
  EXPECT_TRUE(dir.entries().empty()) << "files were created";
}

TEST(Startup, StandardInputNotATerminalIsRefused) {
  TempDir dir;
  expect_refused(run_program({savnotes_binary()}, dir.path(), false), dir);
}

TEST(Startup, StandardOutputNotATerminalIsRefused) {
  TempDir dir;
  expect_refused(run_program({savnotes_binary()}, dir.path(), true), dir);
}

}  // namespace
