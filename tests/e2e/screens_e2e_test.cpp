// The program's first screens in a real terminal: the title screen, the main
// menu and the three introduction pages, with their frames, texts, colours,
// shadows and cursor where the user sees them, and the keys that move
// between them.
#include <gtest/gtest.h>

#include <string>

#include "e2e_checks.h"
#include "tmux_session.h"

namespace {

// Terminal colour numbers.
constexpr int BLACK = 0, BLUE = 4, CYAN = 6, WHITE = 7, BRIGHT_YELLOW = 11, BRIGHT_WHITE = 15;

struct TerminalKind {
  const char* term;
  bool sixteen_colours;  // bright colours as colours 8 to 15, else as bold
};

void PrintTo(const TerminalKind& kind, std::ostream* os) { *os << kind.term; }

// A PC colour with the bright bit, as this terminal shows it.
void expect_bright(const PaneCell& cell, int base, const TerminalKind& kind, const char* what) {
  if (kind.sixteen_colours) {
    EXPECT_EQ(cell.fg, base + 8) << what;
  } else {
    EXPECT_EQ(cell.fg, base) << what;
    EXPECT_TRUE(cell.bold) << what;
  }
}

class TitleScreenTest : public testing::TestWithParam<TerminalKind> {};

TEST_P(TitleScreenTest, FrameTextsColoursAndShadow) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.term = GetParam().term;
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));

  expect_frame(pane, 3, 20, 21, 40);
  EXPECT_TRUE(pane.has_text(6, 31, "U.S.  SAVINGS NOTE")) << pane.dump();
  EXPECT_TRUE(pane.has_text(8, 30, "INTEREST CALCULATION")) << pane.dump();
  EXPECT_TRUE(pane.has_text(10, 34, "Version 4.0")) << pane.dump();
  EXPECT_TRUE(pane.has_text(22, 27, "Dedicated to U.S. Veterans")) << pane.dump();
  EXPECT_TRUE(pane.has_text(25, 61, "press any key ...")) << pane.dump();
  // The centred lines have nothing else on their rows inside the frame.
  EXPECT_EQ(pane.text(6, 21, 10), std::string(10, ' '));
  EXPECT_EQ(pane.text(6, 49, 10), std::string(10, ' '));

  const TerminalKind& kind = GetParam();
  // Text bright white on blue, frame cyan on blue, background black on grey.
  expect_bright(pane.at(6, 31), WHITE, kind, "title text");
  EXPECT_EQ(pane.at(6, 31).bg, BLUE);
  EXPECT_EQ(pane.at(3, 20).fg, CYAN);
  EXPECT_EQ(pane.at(3, 20).bg, BLUE);
  EXPECT_FALSE(pane.at(3, 20).bold);
  EXPECT_EQ(pane.at(1, 1).fg, BLACK);
  EXPECT_EQ(pane.at(1, 1).bg, WHITE);
  EXPECT_EQ(pane.at(25, 61).bg, WHITE);  // the prompt takes the colours beneath it
  // The shadow: two columns right of the frame from its second row, and the
  // row below it from two columns in; black, not the terminal's default.
  expect_shadow(pane, 3, 20, 21, 40);
  // The title window hides the cursor.
  EXPECT_EQ(session.display("#{cursor_flag}"), "0");
}

INSTANTIATE_TEST_SUITE_P(Terminals, TitleScreenTest,
                         testing::Values(TerminalKind{"tmux-256color", true},
                                         TerminalKind{"screen", false}),
                         [](const testing::TestParamInfo<TerminalKind>& info) {
                           return std::string(info.param.sixteen_colours ? "SixteenColours"
                                                                         : "EightColours");
                         });

TEST(MonochromeTerminal, ShowsTheTitleScreenAsAMonochromeAdapterWould) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.term = "vt100";
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  expect_frame(pane, 3, 20, 21, 40);
  // Black on grey is reverse video, bright white on blue bold, cyan on blue
  // plain, and the black shadow blank.
  EXPECT_TRUE(pane.at(1, 1).reverse);
  EXPECT_TRUE(pane.at(6, 31).bold);
  EXPECT_FALSE(pane.at(6, 31).reverse);
  EXPECT_FALSE(pane.at(3, 20).bold);
  EXPECT_FALSE(pane.at(3, 20).reverse);
  EXPECT_FALSE(pane.at(10, 60).reverse);
  EXPECT_EQ(pane.at(10, 60).glyph, " ");
}

TEST(MainMenu, OpensAfterAKeyWithItsFrameTitleLinesAndShadow) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));

  expect_frame(pane, 5, 14, 11, 53, {{37, 42}});
  EXPECT_TRUE(pane.has_text(5, 37, " Main ")) << pane.dump();
  EXPECT_TRUE(pane.has_text(7, 27, "NOTE ANALYSIS AND VALUATION")) << pane.dump();
  EXPECT_TRUE(pane.has_text(10, 20, "I (Introduction)   S (Savings Note Entry)")) << pane.dump();
  EXPECT_TRUE(pane.has_text(13, 26, "R (Reports)       ESC (Quit)")) << pane.dump();
  // The title screen is gone; its prompt stays on the last row.
  EXPECT_EQ(pane.row_text(22), "");
  EXPECT_TRUE(pane.has_text(25, 61, "press any key ...")) << pane.dump();

  EXPECT_EQ(pane.at(5, 37).fg, BRIGHT_YELLOW);  // the title
  EXPECT_EQ(pane.at(5, 37).bg, BLUE);
  EXPECT_EQ(pane.at(7, 27).fg, BRIGHT_WHITE);
  EXPECT_EQ(pane.at(5, 36).fg, CYAN);
  expect_shadow(pane, 5, 14, 11, 53);
  // The cursor waits just right of the last line, visible.
  EXPECT_EQ(session.display("#{cursor_flag} #{cursor_y} #{cursor_x}"), "1 12 53");
}

// Page 1 of the introduction, with the window and its title.
void expect_introduction_page_1(const PaneCapture& pane) {
  expect_frame(pane, 4, 14, 17, 49, {{31, 44}});
  EXPECT_TRUE(pane.has_text(4, 31, " Introduction ")) << pane.dump();
  EXPECT_TRUE(pane.has_text(6, 18, "U.S. Savings Note Valuation and Analysis")) << pane.dump();
  EXPECT_TRUE(pane.has_text(8, 36, "KARBO")) << pane.dump();
  EXPECT_TRUE(pane.has_text(9, 33, "version 4.0")) << pane.dump();
  EXPECT_EQ(pane.text(11, 15, 47), std::string(47, ' '));
  const char* lines[] = {
      "is to maintain a file and determine the ",    "value of variable rate United States ",
      "Savings Notes.  The values cover Nov 1991",   "to May 2019 as the Treasury published them,",
      "and each note's final value after that: all", "notes reached final maturity by Oct 2000.",
      "The Treasury's tables are in data/treasury.",
  };
  for (int i = 0; i < 7; ++i) {
    EXPECT_TRUE(pane.has_text(12 + i, 18, lines[i])) << "row " << 12 + i << "\n" << pane.dump();
  }
}

// From a fresh start to the main menu, where `key` opens page 1 of the
// introduction, checked whole; `pane` then holds it.
void open_introduction_page_1(TmuxSession& session, PaneCapture& pane, const std::string& key) {
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  session.send_keys({key});
  ASSERT_SCREEN(session, pane, pane.has_text(8, 36, "KARBO"), "introduction page 1");
  expect_introduction_page_1(pane);
}

TEST(Introduction, LowerCaseIShowsThreePagesThatAnyKeyTurns) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(open_introduction_page_1(session, pane, "i"));

  // Page 2: its heading, and lines from interior column 4.
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, introduction_heading_shown(pane) && !pane.has_text(8, 36, "KARBO"),
                "introduction page 2");
  EXPECT_TRUE(pane.has_text(4, 31, " Introduction ")) << pane.dump();
  int lines_at_column_4 = 0;
  for (int row = 9; row <= 18; ++row) {
    int first = pane.first_glyph_column(row, 15);
    if (first != 0 && first < 62) {
      EXPECT_GE(first, 18) << "row " << row << "\n" << pane.dump();
      if (first == 18) ++lines_at_column_4;
    }
  }
  EXPECT_GT(lines_at_column_4, 0) << pane.dump();
  PaneCapture page_2 = pane;

  // A function key is one key press: it turns one page, not two.
  session.send_keys({"F5"});
  ASSERT_SCREEN(session, pane,
                introduction_heading_shown(pane) && pane.dump() != page_2.dump() &&
                    pane.first_glyph_column(8, 15) == 20,
                "introduction page 3, lines from interior column 6");
  EXPECT_TRUE(pane.has_text(4, 31, " Introduction ")) << pane.dump();
  for (int row = 8; row <= 13; ++row) {
    int first = pane.first_glyph_column(row, 15);
    if (first != 0 && first < 62) {
      EXPECT_GE(first, 20) << "row " << row << "\n" << pane.dump();
    }
  }

  // ESC on the last page only turns it: the main menu comes back.
  session.send_keys({"Escape"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu again");
  EXPECT_FALSE(session.dir().exists("status.txt")) << "the program ended";
}

TEST(MainMenu, PgUpActsAsI) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  // PgUp is 0 then 49h: the 0 redraws the menu, 49h is the code of I.
  ASSERT_NO_FATAL_FAILURE(open_introduction_page_1(session, pane, "PPage"));
}

}  // namespace
