// Forgets the screen, window manager and console state, as at program start,
// so that no test sees another's windows.
#pragma once

#include "console/console.h"
#include "window/screen.h"
#include "window/window.h"

inline void reset_screen_modules() {
  video_state_reset();
  window_manager_reset();
  console_reset();
}
