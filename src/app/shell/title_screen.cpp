// The title screen: the first thing a run shows. It also sets up the window
// manager, so it runs before any other window opens.
#include "app/shell/app.h"
#include "window/attributes.h"
#include "window/dialog.h"
#include "window/prompt.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr WindowSpec TITLE_WINDOW = dialog_window(3, 20, 21, 40, 1);

// Interior rows of the 38-column title window.
constexpr WindowLine TITLE_LINES[] = {
    {3, LINE_CENTRED, "U.S.  SAVINGS NOTE"},
    {5, LINE_CENTRED, "INTEREST CALCULATION"},
    {7, LINE_CENTRED, "Version " SAVNOTES_VERSION},
    {10, LINE_CENTRED, "Copyright (C) 2026"},
    {13, LINE_CENTRED, "The savnotes developers"},
    {14, LINE_CENTRED, "For the latest copy or a problem,"},
    {15, LINE_CENTRED, "see the README that came with it"},
    {17, LINE_CENTRED, "All rights reserved."},
    {19, LINE_CENTRED, "Dedicated to U.S. Veterans"},
};

}  // namespace

void show_title_screen() {
  init_windows(ATTR_BLACK_ON_GREY, /*clear_screen=*/true, /*keep_cursor=*/false);
  set_window_options(WO_SHADOW_RIGHT | WO_EXPLODE | WO_HIDE_CURSOR);
  open_window(TITLE_WINDOW);
  write_lines_in_window(TITLE_LINES);
  press_any_key();
  close_window();
}
