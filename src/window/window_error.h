// The window manager's fatal errors: a centred box saying what happened and
// "Program halted.", then the end of the process with status 1.
#pragma once

enum WindowError {
  WE_NO_HEAP = 1,
  WE_TOO_MANY_WINDOWS = 2,
  WE_TOO_MANY_VIRTUAL = 3,
  WE_PERM_ORDER = 4,
  WE_NOTHING_TO_REMOVE = 5,
  WE_HIDDEN_NOT_FOUND = 6,
  WE_VIRTUAL_NOT_FOUND = 7,
  WE_NO_VIDEO_PAGE = 8,
  WE_SUBMENU_NO_FIT = 10,
};

// The first line of the box for a code; an unknown code gets a generic text.
const char* window_error_message(int code);
[[noreturn]] void window_fatal(int code);
