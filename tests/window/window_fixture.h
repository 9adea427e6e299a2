// Window tests run on a fresh recording fake (a VGA colour screen of 80 x 25
// unless a test poses it as something else) with every module's state
// forgotten before and after, so that no test sees another's windows.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/screen_picture.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "window/window_text.h"

class WindowTest : public ::testing::Test {
 protected:
  void SetUp() override { reset_screen_modules(); }
  void TearDown() override { reset_screen_modules(); }

  // The window manager on a grey screen, as the title screen starts it.
  void start_windows() { init_windows(0x70, /*clear_screen=*/true, /*keep_cursor=*/false); }

  // Every cell of the screen a different character and attribute, so that a
  // cell put back in the wrong place, or not at all, shows.
  void paint_pattern() {
    uint8_t* cells = fake.display_memory(video_state().display_segment);
    int count = video_state().screen_rows * video_state().screen_cols;
    for (int i = 0; i < count; ++i) {
      cells[i * 2] = static_cast<uint8_t>('a' + i % 26);
      cells[i * 2 + 1] = static_cast<uint8_t>(0x40 + i % 0x30);
    }
  }

  ScreenShot shot() { return take_screen_shot(fake, video_state().screen_rows); }

  RecordingPlatform fake;
};

// The attributes the windows of this program use, as picture letters.
inline const AttrLegend WINDOW_LEGEND = {
    {0x70, '.'}, {0x13, 'b'}, {0x1F, 't'}, {0x1E, 'T'}, {0x00, 's'}, {0xF0, 'F'},
};
