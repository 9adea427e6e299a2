// Opening and closing windows. A window's save-under buffer holds the screen
// rectangle it covers, shadow included, taken before anything is drawn, so
// that closing puts back exactly what was there. Options set by
// set_window_options stay in force for every window opened after them.
#include <algorithm>

#include "console/console.h"
#include "platform/platform.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_error.h"
#include "window/window_internal.h"
#include "window/window_text.h"

// Rows are picked by a window's border_style and columns by FramePiece, so the first eight values
// of a row must keep that enum's order. Row 0 is all blanks and doubles as the fallback for a
// style past the table's end.
const uint8_t border_table[BORDER_SETS][BORDER_PIECES] = {
    {0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20, 0x20},
    {0xDA, 0xC4, 0xBF, 0xB3, 0xB3, 0xC0, 0xC4, 0xD9, 0xC3, 0xC4, 0xB4, 0xC2, 0xB3, 0xC1, 0xC5},
    {0xC9, 0xCD, 0xBB, 0xBA, 0xBA, 0xC8, 0xCD, 0xBC, 0xCC, 0xCD, 0xB9, 0xCB, 0xBA, 0xCA, 0xCE},
    {0xD5, 0xCD, 0xB8, 0xB3, 0xB3, 0xD4, 0xCD, 0xBE, 0xC6, 0xCD, 0xB5, 0xD1, 0xB3, 0xCF, 0xD8},
    {0xD6, 0xC4, 0xB7, 0xBA, 0xBA, 0xD3, 0xC4, 0xBD, 0xC7, 0xC4, 0xB6, 0xD2, 0xBA, 0xD0, 0xD7},
    {0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xDB, 0xC4, 0xDB, 0xDB, 0xB3, 0xDB, 0xC5},
    {0xDB, 0xDF, 0xDB, 0xDB, 0xDB, 0xDB, 0xDC, 0xDB, 0xDB, 0xC4, 0xDB, 0xDF, 0xB3, 0xDC, 0xC5},
    {0xDE, 0xDF, 0xDD, 0xDE, 0xDD, 0xDE, 0xDC, 0xDD, 0xDE, 0xC4, 0xDD, 0xDF, 0xB3, 0xDC, 0xC5},
    {0xDC, 0xDC, 0xDC, 0xDD, 0xDE, 0xDF, 0xDF, 0xDF, 0xDD, 0xC4, 0xDE, 0xDC, 0xB3, 0xDF, 0xC5},
    {0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xB0, 0xC4, 0xB0, 0xB0, 0xB3, 0xB0, 0xC5},
    {0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xB1, 0xC4, 0xB1, 0xB1, 0xB3, 0xB1, 0xC5},
    {0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xB2, 0xC4, 0xB2, 0xB2, 0xB3, 0xB2, 0xC5},
    {0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA, 0xFA},
    {0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9, 0xF9},
};

namespace {

// Zeroed at program start, so it describes no usable screen until init_windows has filled slot 0
// and upper_bound.
WindowManager manager;

// The values index a row of border_table directly, so reordering them would put the wrong pieces
// on every frame.
enum FramePiece { TOP_LEFT, TOP, TOP_RIGHT, LEFT, RIGHT, BOTTOM_LEFT, BOTTOM, BOTTOM_RIGHT };

constexpr uint8_t SHADOW_ATTR = 0x00;
constexpr char ZDS_MAKER[] = "ZDS CORP";

bool is_relative(const WindowRecord& w) { return w.options & WO_RELATIVE; }

// border_style must be set before the call, because it decides whether the interior is one cell
// smaller on each side. A bordered 5 by 42 box at row 11, column 20 ends at row 15, column 61; its
// interior is 3 by 40, from row 12, column 21 to row 14, column 60. Every value is narrowed to a
// byte.
void set_rectangles(WindowRecord& w, int top, int left, int height, int width) {
  w.top = static_cast<uint8_t>(top);
  w.left = static_cast<uint8_t>(left);
  w.height = static_cast<uint8_t>(height);
  w.width = static_cast<uint8_t>(width);
  w.bottom = static_cast<uint8_t>(top + height - 1);
  w.right = static_cast<uint8_t>(left + width - 1);
  int inset = w.border_style == BORDER_NONE ? 0 : 1;
  w.in_top = static_cast<uint8_t>(top + inset);
  w.in_left = static_cast<uint8_t>(left + inset);
  w.in_height = static_cast<uint8_t>(height - 2 * inset);
  w.in_width = static_cast<uint8_t>(width - 2 * inset);
  w.in_bottom = static_cast<uint8_t>(w.in_top + w.in_height - 1);
  w.in_right = static_cast<uint8_t>(w.in_left + w.in_width - 1);
}

// Copies where output stands now, so it has to follow any set_output_position meant to be
// remembered with the window.
void take_output_state(WindowRecord& w) {
  w.output_page = video_state().output_page;
  w.output_position = video_state().output_position;
}

// Decides a new window's options from the pending ones and the current window.
uint16_t new_window_options() {
  // WO_INHERITED bits come from the current window alone; the same bits in the pending options are
  // ignored.
  uint16_t options = static_cast<uint16_t>((manager.current_window.options & WO_INHERITED) |
                                           (manager.pending_options & ~WO_INHERITED));
  // A window opened over one that does not track the cursor is made relative whether asked to be
  // or not. Relative windows take no slot, so the permanent and virtual bits are stripped.
  if (!(manager.current_window.options & WO_TRACK_CURSOR) || (options & WO_RELATIVE)) {
    options |= WO_RELATIVE;
    options &= static_cast<uint16_t>(~(WO_PERMANENT | WO_VIRTUAL_SCREEN | WO_VIRTUAL_WINDOW));
  } else if ((options & WO_PERMANENT) && (options & WO_VIRTUAL_SCREEN)) {
    // Permanent wins when both bits are asked for.
    options &= static_cast<uint16_t>(~WO_VIRTUAL_SCREEN);
  }
  return options;
}

}  // namespace

WindowManager& window_manager() { return manager; }

// Clears WO_TRACK_CURSOR and upper_bound along with the rest, so init_windows must run again
// before a window is opened.
void window_manager_reset() { manager = WindowManager{}; }

// The first value is top_slot, which a relative window leaves unchanged; the rectangle and options
// are those of the current window, relative or not.
WindowPlace current_window_place() {
  const WindowRecord& w = manager.current_window;
  return {manager.top_slot, w.top,       w.left,     w.height,    w.width,    w.in_top,
          w.in_left,        w.in_height, w.in_width, w.in_bottom, w.in_right, w.options};
}

void init_windows(uint16_t base_attr, bool clear_screen, bool keep_cursor) {
  manager.top_slot = 0;
  manager.current_slot = 0;
  manager.upper_bound = WINDOW_SLOTS;
  manager.permanent_count = 0;

  VideoState& v = video_state();
  // Has to come before the code below, which relies on the snow flag, cursor shapes, screen size
  // and processor class in the video state.
  detect_video();
  // rfind with position 0 tests only for a prefix, so the maker's text must begin with ZDS_MAKER.
  if (v.snow_avoidance && the_platform().rom_maker_text().rfind(ZDS_MAKER, 0) == 0) {
    v.snow_avoidance = false;
  }

  if (!keep_cursor) {
    set_cursor_shape(v.startup_cursor_shape);
    // A hidden or oversized cursor at start becomes the standard underline.
    if (static_cast<int16_t>(read_cursor_shape()) >
        static_cast<int16_t>(v.underline_cursor_shape)) {
      set_cursor_shape(v.underline_cursor_shape);
    }
  }

  // The whole screen becomes the window in slot 0. It has no border, so its interior is the full
  // screen and positions within it equal screen positions.
  WindowRecord screen{};
  screen.text_attr = base_attr;
  screen.border_attr = base_attr;
  screen.border_style = BORDER_NONE;
  screen.window_id = 0;
  set_rectangles(screen, 1, 1, v.screen_rows, v.screen_cols);
  // Tracking the cursor matters beyond this window: without it new_window_options would turn each
  // window opened over the screen into a relative one.
  screen.options = WO_PERMANENT | WO_TRACK_CURSOR;
  screen.cursor_shape = read_cursor_shape();
  screen.cursor_row = 1;
  screen.cursor_col = 1;
  screen.save_buffer = nullptr;
  // open_window gives this shape to each new window, whatever shape the window below is using by
  // then.
  manager.standard_cursor_shape = screen.cursor_shape;
  manager.pending_options = 0;
  // Must be in place before clear_window, which takes its rectangle and attribute from
  // current_window.
  manager.current_window = screen;

  select_output_page(0);
  if (clear_screen) {
    clear_window();
  } else {
    set_output_position(1, 1);
  }
  // Both branches above leave output at row 1, column 1. That state goes into the record first and
  // the record then into slot 0, so a later load_window(0) gets it back.
  take_output_state(manager.current_window);
  manager.window_table[0] = manager.current_window;

  // The pause in milliseconds between two steps of explode_window.
  manager.explode_delay = v.cpu_class < 2 ? 12 : 18;
  activate_window();
}

void set_window_options(uint16_t options) {
  // Asking for every WO_SHADOW bit at once discards the whole request, not just the shadow.
  if ((options & WO_SHADOW) == WO_SHADOW) options = 0;
  if (options & WO_RELATIVE) {
    options &= static_cast<uint16_t>(~(WO_VIRTUAL_SCREEN | WO_VIRTUAL_WINDOW));
  }
  manager.pending_options = options;
}

void open_window(const WindowSpec& spec) {
  // With six slots and slot 0 held by the screen, five windows can be stacked. The test also stops
  // a relative window, which is why window_fatal sets top_slot to 0 before opening its box.
  if (manager.top_slot == manager.upper_bound - 1) window_fatal(WE_TOO_MANY_WINDOWS);
  // Records the cursor and output position of the window being covered, for close_window to bring
  // back. It must run before current_window is replaced.
  store_current_window();

  // Starting from a copy means a relative window keeps the window_id of the one it was opened
  // over.
  WindowRecord w = manager.current_window;
  w.options = new_window_options();
  bool relative = is_relative(w);
  bool permanent = w.options & WO_PERMANENT;
  int top = spec.top & 0xFF, left = spec.left & 0xFF;
  int height = spec.height & 0xFF, width = spec.width & 0xFF;

  int shadow = (w.options & WO_SHADOW) ? 1 : 0;
  // Two bytes a cell, character and attribute. A shadow adds one row and two columns: 5 by 42
  // needs 420 bytes plain and 6 * 44 * 2 = 528 with a shadow.
  int save_bytes = (height + shadow) * (width + 2 * shadow) * 2;

  // Relative windows are never stored in the table, so this is the last slotted window even when
  // one relative window is opened from another.
  const WindowRecord& below = manager.window_table[manager.current_slot];
  int area_height = relative ? below.in_height : video_state().screen_rows;
  int area_width = relative ? below.in_width : video_state().screen_cols;
  // Zero asks for centring. On a 25 by 80 area a 5 by 42 box gets row (25 - 5) / 2 + 1 = 11 and
  // column (80 - 42) / 2 + 1 = 20.
  if (top == 0) top = (area_height - height) / 2 + 1;
  if (left == 0) left = (area_width - width) / 2 + 1;

  uint8_t* buffer = nullptr;
  // Relative and permanent windows get no buffer, since close_window never restores what they
  // covered.
  if (!relative && !permanent) {
    buffer = static_cast<uint8_t*>(the_platform().heap_alloc(static_cast<size_t>(save_bytes)));
    if (buffer == nullptr) window_fatal(WE_NO_HEAP);
  }
  if (permanent) {
    // Permanent windows must lie directly on the screen window with no ordinary one between. The
    // screen itself is not counted, so the two numbers agree (0 and 0, then 1 and 1) until an
    // ordinary window raises top_slot alone.
    if (manager.permanent_count != manager.top_slot) window_fatal(WE_PERM_ORDER);
    ++manager.permanent_count;
  }
  if (relative) {
    // Turns a 1-based place inside the interior into a screen place: row 2 in an interior starting
    // at row 5 is screen row 6.
    top += below.in_top - 1;
    left += below.in_left - 1;
  } else {
    ++manager.top_slot;
  }

  if (w.options & WO_SHADOW_LEFT) {
    // A left shadow reaches two columns beyond the window, so the saved rectangle starts there; a
    // right shadow only widens it.
    w.save_left = static_cast<uint8_t>(left - 2);
  } else {
    w.save_left = static_cast<uint8_t>(left);
  }
  w.save_width = static_cast<uint8_t>(width + 2 * shadow);
  w.save_height = static_cast<uint8_t>(height + shadow);
  w.save_bytes = static_cast<uint16_t>(save_bytes);
  w.save_buffer = buffer;

  w.text_attr = spec.text_attr;
  w.border_attr = spec.border_attr;
  w.border_style = spec.border_style;
  w.cursor_shape = manager.standard_cursor_shape;
  if (w.options & WO_HIDE_CURSOR) w.cursor_shape |= CURSOR_HIDDEN;
  if (!relative) {
    w.window_id = spec.window_id;
    manager.current_slot = manager.top_slot;
  }
  set_rectangles(w, top, left, height, width);

  // The output position is set first because take_output_state then copies it into the new record.
  set_output_position(w.in_top, w.in_left);
  take_output_state(w);
  w.cursor_row = 1;
  w.cursor_col = 1;
  manager.current_window = w;

  // Must precede all drawing, or closing would put back the window's own frame.
  if (buffer != nullptr) save_cells(w.top, w.save_left, w.save_height, w.save_width, buffer);

  if ((w.options & WO_EXPLODE) && (w.options & WO_TRACK_CURSOR)) {
    explode_window();
  } else {
    draw_frame(w.top, w.left, w.height, w.width, !(w.options & WO_NO_CLEAR));
  }
  draw_shadow();
  // close_window takes the save buffer and rectangle from the table, so a slotted window has to be
  // stored here.
  if (!relative) manager.window_table[manager.top_slot] = manager.current_window;
  activate_window();
}

void close_window() {
  // A relative window is only dropped as the current one: its picture stays, and the top slotted
  // window takes over.
  if (is_relative(manager.current_window)) {
    load_window(manager.top_slot);
    activate_window();
    return;
  }
  if (manager.top_slot == 0) window_fatal(WE_NOTHING_TO_REMOVE);
  // If the current window does not track the cursor, its state is stored and the top window
  // loaded, so that the top one is what gets closed.
  if (!(manager.current_window.options & WO_TRACK_CURSOR)) {
    store_current_window();
    load_window(manager.top_slot);
  }
  WindowRecord& top = manager.window_table[manager.top_slot];
  if (top.options & WO_PERMANENT) {
    // Nothing was saved for a permanent window, so its picture remains and only the count goes
    // down.
    --manager.permanent_count;
  } else {
    restore_cells(top.top, top.save_left, top.save_height, top.save_width, top.save_buffer);
    the_platform().heap_free(top.save_buffer);
    // The table and current_window can hold the same pointer, so both are cleared once the buffer
    // is freed.
    top.save_buffer = nullptr;
    manager.current_window.save_buffer = nullptr;
  }
  --manager.top_slot;
  load_window(manager.top_slot);
  activate_window();
}

void store_current_window() {
  WindowRecord& w = manager.current_window;
  // A relative window shares current_slot with the window it was opened over; storing it would
  // overwrite that window's record.
  if (is_relative(w)) return;
  bool on_top =
      manager.current_slot == manager.top_slot || manager.permanent_count == manager.top_slot;
  // The cursor is read back only if this window is topmost or all open windows are permanent.
  // Otherwise the record keeps the place and shape it already had.
  if ((w.options & WO_TRACK_CURSOR) && on_top) {
    w.cursor_row = static_cast<uint8_t>(read_cursor_row() - w.in_top + 1);
    w.cursor_col = static_cast<uint8_t>(read_cursor_col() - w.in_left + 1);
    w.cursor_shape = read_cursor_shape();
  }
  take_output_state(w);
  manager.window_table[manager.current_slot] = w;
}

// Brings back the record and output state but leaves the cursor and text area alone; close_window
// follows it with activate_window for those.
void load_window(int slot) {
  manager.current_window = manager.window_table[slot];
  manager.current_slot = slot;
  select_output_page(manager.current_window.output_page);
  video_state().output_position = manager.current_window.output_position;
}

void activate_window() {
  const WindowRecord& w = manager.current_window;
  set_text_attribute(static_cast<uint8_t>(w.text_attr));
  // A window that does not track the cursor gets its text attribute and nothing more.
  if (!(w.options & WO_TRACK_CURSOR)) return;
  if (video_state().output_page == 0) set_text_area(w.in_left, w.in_top, w.in_right, w.in_bottom);
  video_state().output_position = w.output_position;
  // The shape is changed only while the output page is the one on view.
  if (visible_page() == video_state().output_page) set_cursor_shape(w.cursor_shape);
  set_cursor_position(w.in_top + w.cursor_row - 1, w.in_left + w.cursor_col - 1);
}

// The rectangle is passed in because explode_window draws smaller frames than the window's own;
// style and attributes come from current_window.
void draw_frame(int top, int left, int height, int width, bool clear) {
  const WindowRecord& w = manager.current_window;
  if (w.border_style != BORDER_NONE) {
    const uint8_t* set = border_table[w.border_style < BORDER_SETS ? w.border_style : 0];
    uint16_t attr = w.border_attr;
    int bottom = top + height - 1, right = left + width - 1;
    fill_cells(top, left, 1, 1, attr, set[TOP_LEFT]);
    fill_cells(top, left + 1, 1, width - 2, attr, set[TOP]);
    fill_cells(top, right, 1, 1, attr, set[TOP_RIGHT]);
    fill_cells(top + 1, left, height - 2, 1, attr, set[LEFT]);
    fill_cells(top + 1, right, height - 2, 1, attr, set[RIGHT]);
    fill_cells(bottom, left, 1, 1, attr, set[BOTTOM_LEFT]);
    fill_cells(bottom, left + 1, 1, width - 2, attr, set[BOTTOM]);
    fill_cells(bottom, right, 1, 1, attr, set[BOTTOM_RIGHT]);
    if (clear) fill_cells(top + 1, left + 1, height - 2, width - 2, w.text_attr, ' ');
  } else if (clear) {
    fill_cells(top, left, height, width, w.text_attr, ' ');
  }
}

void explode_window() {
  const WindowRecord& w = manager.current_window;
  int r = w.top + w.height / 2 - 1;
  int c = w.left + w.width / 2 - 1;
  int h = 0, width = 0;
  // A zero-height window would divide by zero; callers never open one.
  int step = std::min(w.width / std::max<int>(w.height, 1) + 1, 4);
  do {
    r = std::max<int>(w.top, r - 1);
    c = std::max<int>(w.left, c - step);
    h = std::min<int>(w.height, h + 2);
    width = std::min<int>(w.width, width + 2 * step);
    if (!video_state().snow_avoidance) the_platform().delay_ms(manager.explode_delay);
    // Each frame blanks its inside to wipe the smaller one before it, so an exploding window is
    // cleared even with WO_NO_CLEAR.
    draw_frame(r, c, h, width, true);
  } while (!(width == w.width && h == w.height));
}

void draw_shadow() {
  const WindowRecord& w = manager.current_window;
  if (!(w.options & WO_SHADOW)) return;
  // For a window on rows 5 to 8 and columns 10 to 29, a right shadow fills columns 30 and 31 on
  // rows 6 to 8, then columns 12 to 31 on row 9. All of it lies inside the rectangle open_window
  // saved.
  int strip_col = (w.options & WO_SHADOW_RIGHT) ? w.right + 1 : w.left - 2;
  int bottom_col = (w.options & WO_SHADOW_RIGHT) ? w.left + 2 : w.left - 2;
  fill_cells(w.top + 1, strip_col, w.height - 1, 2, SHADOW_ATTR, ' ');
  fill_cells(w.bottom + 1, bottom_col, 1, w.width, SHADOW_ATTR, ' ');
}
