// Checks the end-to-end tests share: waiting for a screen, the double-line
// frame of a window and its shadow, how to recognise the program's first
// screens, and the walks through the menus that many runs begin with.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "pane_capture.h"
#include "tmux_session.h"

#define SKIP_WITHOUT_TMUX()                                \
  do {                                                     \
    if (!tmux_available()) GTEST_SKIP() << "no tmux here"; \
  } while (0)

// Waits until `condition` (an expression on `pane`) holds for the captured
// pane; fails the test with the last screen when it does not in time.
#define ASSERT_SCREEN(session, pane, condition, what)                                          \
  ASSERT_TRUE((session).wait_for([&](const PaneCapture& pane) { return (condition); }, &pane)) \
      << "waiting for " << (what) << ", the screen was:\n"                                     \
      << (pane).dump()

// A double-line frame with the outer rectangle given; `title_columns` are
// ranges of the top row (first, last) that a title covers.
inline void expect_frame(const PaneCapture& pane, int top, int left, int height, int width,
                         const std::vector<std::pair<int, int>>& title_columns = {}) {
  int bottom = top + height - 1;
  int right = left + width - 1;
  EXPECT_EQ(pane.at(top, left).glyph, "╔") << pane.dump();
  EXPECT_EQ(pane.at(top, right).glyph, "╗") << pane.dump();
  EXPECT_EQ(pane.at(bottom, left).glyph, "╚") << pane.dump();
  EXPECT_EQ(pane.at(bottom, right).glyph, "╝") << pane.dump();
  for (int col = left + 1; col < right; ++col) {
    bool in_title = false;
    for (auto [first, last] : title_columns) in_title = in_title || (col >= first && col <= last);
    if (!in_title) {
      EXPECT_EQ(pane.at(top, col).glyph, "═") << "top row, column " << col;
    }
    EXPECT_EQ(pane.at(bottom, col).glyph, "═") << "bottom row, column " << col;
  }
  for (int row = top + 1; row < bottom; ++row) {
    EXPECT_EQ(pane.at(row, left).glyph, "║") << "left side, row " << row;
    EXPECT_EQ(pane.at(row, right).glyph, "║") << "right side, row " << row;
  }
}

// The black shadow of the window with that outer rectangle: the two columns
// right of it from its second row and the row below it from two columns in,
// with the grey background just beyond its three ends.
inline void expect_shadow(const PaneCapture& pane, int top, int left, int height, int width) {
  constexpr int BLACK = 0, WHITE = 7;
  int below = top + height;
  int right = left + width - 1;
  for (int row = top + 1; row <= below; ++row) {
    for (int col : {right + 1, right + 2}) {
      EXPECT_EQ(pane.at(row, col).bg, BLACK) << row << "," << col;
    }
  }
  for (int col = left + 2; col <= right + 2; ++col) EXPECT_EQ(pane.at(below, col).bg, BLACK) << col;
  EXPECT_EQ(pane.at(top, right + 1).bg, WHITE);
  EXPECT_EQ(pane.at(below, left + 1).bg, WHITE);
  EXPECT_EQ(pane.at(below, right + 3).bg, WHITE);
}

// The title window fully grown, with its last line and the prompt.
inline bool title_screen_shown(const PaneCapture& pane) {
  return pane.at(3, 20).glyph == "╔" && pane.at(23, 59).glyph == "╝" &&
         pane.has_text(22, 27, "Dedicated to U.S. Veterans") &&
         pane.has_text(25, 61, "press any key ...");
}

inline bool main_menu_shown(const PaneCapture& pane) {
  return pane.has_text(5, 37, " Main ") && pane.has_text(13, 26, "R (Reports)       ESC (Quit)");
}

// The heading of introduction pages 2 and 3.
inline bool introduction_heading_shown(const PaneCapture& pane) {
  return pane.has_text(6, 21, "Savings Note Valuation and Analysis");
}

// The start of most runs: a session that came up and its title screen,
// which `pane` then holds. Call it, and the walks below, under
// ASSERT_NO_FATAL_FAILURE, so that a test stops where the walk failed.
inline void start_at_title_screen(TmuxSession& session, PaneCapture& pane) {
  ASSERT_EQ(session.error(), "");
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen");
}

// The start at the title screen, Enter, and the main menu.
inline void start_at_main_menu(TmuxSession& session, PaneCapture& pane) {
  ASSERT_NO_FATAL_FAILURE(start_at_title_screen(session, pane));
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
}

// From the main menu through the reports menu to the redemption months, and
// the key of the month: `report` is "a" for one note, "b" for all notes.
inline void choose_report(TmuxSession& session, PaneCapture& pane, const std::string& report,
                          const std::string& month) {
  session.send_keys({"r"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate"), "reports menu");
  session.send_keys({report});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, " 1.  Nov 1991"), "redemption months");
  session.send_keys({month});
}

// From a report's output prompt: to paper, past the printer caution, and
// back at the main menu.
inline void print_from_output_prompt(TmuxSession& session, PaneCapture& pane) {
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"p"});
  ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(9, 33, " Report Printed "), "the notice of printing");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
}
