// Checks the end-to-end tests share: waiting for a screen, the double-line
// frame of a window, and how to recognise the program's first screens.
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

// The start of most runs: a session that came up, its title screen, Enter,
// and the main menu, which `pane` then holds. Call it under
// ASSERT_NO_FATAL_FAILURE, so that a test stops where the start failed.
inline void start_at_main_menu(TmuxSession& session, PaneCapture& pane) {
  ASSERT_EQ(session.error(), "");
  ASSERT_SCREEN(session, pane, title_screen_shown(pane), "the title screen");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
}
