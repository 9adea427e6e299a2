// The title screen: the first thing a run shows. It also sets up the window
// manager, so it runs before any other window opens.
#include "app/app.h"
#include "window/prompt.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr WindowSpec TITLE_WINDOW = {3, 20, 21, 40, 0x1F, 0x13, 2, 1};

struct TitleLine {
  int row;
  const char* text;
};

// Interior rows of the 38-column title window.
constexpr TitleLine TITLE_LINES[] = {
    {3, "U.S.  SAVINGS NOTE"},
    {5, "INTEREST CALCULATION"},
    {7, "Version 4.0"},
    {10, "Copyright (C) 2026"},
    {13, "The savnotes developers"},
    {14, "For the latest copy or a problem,"},
    {15, "see the README that came with it"},
    {17, "All rights reserved."},
    {19, "Dedicated to U.S. Veterans"},
};

}  // namespace

void show_title_screen() {
  init_windows(0x70, 1, 0);
  set_window_options(WO_SHADOW_RIGHT | WO_EXPLODE | WO_HIDE_CURSOR);
  open_window(TITLE_WINDOW);
  for (const TitleLine& line : TITLE_LINES) write_centered_in_window(line.row, line.text);
  press_any_key();
  close_window();
}
