// The terminal around the program: given back as it was after ESC and after
// a signal from outside, the notice on a terminal that is too small, and
// the refusal to start without a terminal.
#include <gtest/gtest.h>
#include <signal.h>

#include <chrono>
#include <set>
#include <sstream>
#include <string>
#include <thread>

#include "e2e_checks.h"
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

INSTANTIATE_TEST_SUITE_P(FromOutside, SignalTest, testing::Values(SIGTERM, SIGHUP, SIGINT),
                         [](const testing::TestParamInfo<int>& info) {
                           switch (info.param) {
                             case SIGTERM:
                               return std::string("SIGTERM");
                             case SIGHUP:
                               return std::string("SIGHUP");
                             default:
                               return std::string("SIGINT");
                           }
                         });

// The notice is one line that names the size wanted, and nothing else shows.
bool size_notice_shown(const PaneCapture& pane) {
  int lines = 0;
  bool names_size = false;
  for (int row = 1; row <= pane.rows(); ++row) {
    std::string text = pane.row_text(row);
    if (text.empty()) continue;
    ++lines;
    names_size = text.find("80 x 25") != std::string::npos;
  }
  return lines == 1 && names_size;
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
  session.send_keys({"x"});
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  session.resize(80, 25);
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen after the resize");
  EXPECT_TRUE(pane.has_text(6, 31, "U.S.  SAVINGS NOTE")) << pane.dump();
  EXPECT_FALSE(session.wait_for([](const PaneCapture& p) { return main_menu_shown(p); }, &pane,
                                std::chrono::milliseconds(500)))
      << "the key typed at the notice reached the program";

  // Shrinking and growing again redraws everything, shadow included.
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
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
