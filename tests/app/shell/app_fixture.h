// Runs the whole program on a recording fake from a key script, keeping the
// screen as it stood at every wait for a key, and tells the screens apart.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/shell/app.h"
#include "console/console.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/register_reset.h"
#include "support/screen_picture.h"
#include "window/screen.h"
#include "window/window.h"

class AppTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_screen_modules(); }
  void TearDown() override { reset_screen_modules(); }

  // The exit status, or -1 when the script ran out before the program ended.
  int run_with_keys(const std::vector<int>& keys) {
    for (int key : keys) fake.push_keys({key});
    try {
      run_program();
    } catch (const ProcessExit& exit) {
      return exit.status;
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the program was still waiting for a key";
    }
    return -1;
  }

  InMemoryRegister register_files;
  RecordingPlatform fake;
};

// Which screen a shot shows: "title", "menu", "intro 1" to "intro 3", or "?".
inline std::string screen_kind(const ScreenShot& shot) {
  if (shot.text_at(6, 31, 18) == "U.S.  SAVINGS NOTE") return "title";
  if (shot.text_at(5, 37, 6) == " Main ") return "menu";
  if (shot.text_at(4, 31, 14) == " Introduction ") {
    if (shot.text_at(8, 36, 5) == "KARBO") return "intro 1";
    // Pages 2 and 3 are told apart by the column their text starts in.
    std::string row = shot.text_at(9, 15, 47);
    size_t first = row.find_first_not_of(' ');
    if (first == 3) return "intro 2";
    if (first == 5) return "intro 3";
  }
  return "?";
}

inline std::vector<std::string> screen_kinds(const std::vector<ScreenShot>& shots) {
  std::vector<std::string> kinds;
  for (const ScreenShot& shot : shots) kinds.push_back(screen_kind(shot));
  return kinds;
}

// True when every cell of the shot outside the given rectangles is a blank
// in the background attribute 0x70, but for the prompt on row 25.
struct Rect {
  int top, left, height, width;
  bool contains(int row, int col) const {
    return row >= top && row < top + height && col >= left && col < left + width;
  }
};
inline ::testing::AssertionResult bare_background_outside(const ScreenShot& shot,
                                                          const std::vector<Rect>& rects) {
  const std::string prompt = "press any key ...";
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool covered = false;
      for (const Rect& r : rects) covered = covered || r.contains(row, col);
      if (covered) continue;
      char expected = ' ';
      if (row == 25 && col >= 61 && col < 61 + 17) expected = prompt[static_cast<size_t>(col - 61)];
      if (shot.char_at(row, col) != static_cast<uint8_t>(expected) ||
          shot.attr_at(row, col) != 0x70) {
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << " holds " << int(shot.char_at(row, col)) << " in "
               << int(shot.attr_at(row, col));
      }
    }
  }
  return ::testing::AssertionSuccess();
}
