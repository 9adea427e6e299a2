// The halt box. The windows open at the time are left as they are (their
// pictures stay on the screen); the screen window becomes the only one, and
// the box is opened relative to it so that it needs neither a free slot nor
// save-under memory.
#include "window/window_error.h"

#include <cstdio>
#include <string>

#include "console/console.h"
#include "platform/platform.h"
#include "window/attributes.h"
#include "window/screen.h"
#include "window/window.h"
#include "window/window_internal.h"
#include "window/window_text.h"

namespace {
// Top and left 0: centred on the screen.
constexpr WindowSpec HALT_BOX = {
    .top = 0,
    .left = 0,
    .height = 5,
    .width = 42,
    .text_attr = ATTR_BLACK_ON_GREY,
    .border_attr = ATTR_BLINKING_BLACK_ON_GREY,
    .border_style = DOUBLE_LINE,
    .window_id = 6,
};
constexpr char HALTED[] = "Program halted.";
}  // namespace

const char* window_error_message(int code) {
  switch (code) {
    case WE_NO_HEAP:
      return "Not enough Heap space!";
    case WE_TOO_MANY_WINDOWS:
      return "Too many Windows!";
    case WE_TOO_MANY_VIRTUAL:
      return "Too many Virtual Windows!";
    case WE_PERM_ORDER:
      return "Perm window out of order!";
    case WE_NOTHING_TO_REMOVE:
      return "No window to remove!";
    case WE_HIDDEN_NOT_FOUND:
      return "Hidden window not found!";
    case WE_VIRTUAL_NOT_FOUND:
      return "Virtual screen not found!";
    case WE_NO_VIDEO_PAGE:
      return "Video page not available!";
    case WE_SUBMENU_NO_FIT:
      return "A Submenu could not fit!";
    default:
      return "Window error!";
  }
}

void window_fatal(int code) {
  Platform& p = the_platform();
  std::string first = window_error_message(code);
  std::string second;
  if (code == WE_NO_HEAP) {
    char figures[64];
    std::snprintf(figures, sizeof figures, "core=%lu/farcore=%lu", p.heap_free_near(),
                  p.heap_free_far());
    second = figures;
  }

  WindowManager& m = window_manager();
  m.top_slot = 0;
  load_window(0);
  select_output_page(0);
  show_page(0);

  m.pending_options = WO_RELATIVE;
  open_window(HALT_BOX);
  write_centered_in_window(1, first.c_str());
  write_centered_in_window(2, second.c_str());
  write_centered_in_window(3, HALTED);
  set_cursor_shape(video_state().startup_cursor_shape);

  // The terminal gives its screen back at exit; the user still gets to read why.
  if (second.empty())
    fatal_report(nullptr, {first.c_str(), HALTED});
  else
    fatal_report(nullptr, {first.c_str(), second.c_str(), HALTED});
}
