// Opening and closing stacked windows: where they land, their frames and
// shadows, the save-under buffers, and the screen given back on close.
#include <ostream>
#include <vector>

#include "window_fixture.h"

namespace {

// Covers rows 5 to 15 and columns 14 to 66. The double frame takes one cell on each side, leaving
// an interior of 9 rows by 51 columns that starts at row 6, column 15.
constexpr WindowSpec MAIN_WINDOW = {5, 14, 11, 53, 0x1F, 0x13, 2, 2};

// Follows one shadowed window from opening to closing and checks the screen, the window record,
// the heap and the console state against each other. They must agree, since later text output
// relies on the record and the console area describing the same interior.
TEST_F(WindowTest, MainMenuWindowHasItsFrameInteriorAndShadowCells) {
  start_windows();
  set_window_options(WO_SHADOW_RIGHT);
  open_window(MAIN_WINDOW);

  EXPECT_EQ(screen_picture(fake, 5, 14, 11, 53),
            "╔═══════════════════════════════════════════════════╗\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "║                                                   ║\n"
            "╚═══════════════════════════════════════════════════╝\n");
  // Rows 4 to 17, columns 12 to 70: frame b, interior t, shadow s.
  EXPECT_EQ(attr_picture(fake, 4, 12, 14, 59, WINDOW_LEGEND),
            "...........................................................\n"
            "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb....\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..btttttttttttttttttttttttttttttttttttttttttttttttttttbss..\n"
            "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbss..\n"
            "....sssssssssssssssssssssssssssssssssssssssssssssssssssss..\n"
            "...........................................................\n");

  const WindowRecord& w = window_manager().current_window;
  EXPECT_EQ(w.in_top, 6);
  EXPECT_EQ(w.in_left, 15);
  EXPECT_EQ(w.in_bottom, 14);
  EXPECT_EQ(w.in_right, 65);
  // The saved rectangle includes the shadow: 11 + 1 rows by 53 + 2 columns is 660 cells, and at
  // two bytes each that makes 1320. Saving the window alone would leave the shadow on the screen
  // after closing.
  EXPECT_EQ(w.save_bytes, 1320);
  EXPECT_EQ(fake.heap_blocks_in_use(), 1u);
  EXPECT_EQ(fake.heap_bytes_in_use(), 1320u);
  EXPECT_EQ(window_manager().top_slot, 1);
  // Output positions count cells from zero while rows and columns count from one, hence the
  // subtractions; here the result is 5 * 80 + 14 = 414.
  EXPECT_EQ(video_state().output_position, (6 - 1) * 80 + (15 - 1))
      << "output starts on the interior's first cell, whatever drawing moved it";

  // The window is current: the cursor stands on the interior's first cell
  // and console echo goes into the interior in the window's colours.
  EXPECT_EQ(fake.cursor_row(), 6);
  EXPECT_EQ(fake.cursor_col(), 15);
  EXPECT_EQ(fake.cursor_shape(), 0x0607);
  // The area's edges are inclusive, one-based screen coordinates, so they equal the interior
  // bounds checked above.
  const TextArea& area = console_state().text_area;
  EXPECT_EQ(area.left, 15);
  EXPECT_EQ(area.top, 6);
  EXPECT_EQ(area.right, 65);
  EXPECT_EQ(area.bottom, 14);
  EXPECT_EQ(console_state().text_attribute, 0x1F);

  // With no window left, the console must get back the grey of the start-up screen and its full 80
  // x 25 area, or later echo would stay confined to a window that is gone.
  close_window();
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
  EXPECT_EQ(console_state().text_attribute, 0x70);
  EXPECT_EQ(console_state().text_area.right, 80);
  EXPECT_EQ(console_state().text_area.bottom, 25);
}

// The expected top and left are one-based screen coordinates. A zero in the spec asks for centring
// in that direction alone, so rows and columns can be tested apart.
struct PlacementCase {
  const char* name;
  AdapterProfile profile;
  WindowSpec spec;
  int top, left;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const PlacementCase& c, std::ostream* os) { *os << c.name; }

class PlacementTest : public WindowTest, public ::testing::WithParamInterface<PlacementCase> {};

TEST_P(PlacementTest, ZeroTopOrLeftCentresOnTheScreen) {
  const PlacementCase& c = GetParam();
  // The adapter is chosen before the window manager starts, so that it starts on a screen with
  // that many rows.
  fake.pose_as(c.profile);
  start_windows();
  set_window_options(0);
  open_window(c.spec);
  const WindowRecord& w = window_manager().current_window;
  EXPECT_EQ(w.top, c.top);
  EXPECT_EQ(w.left, c.left);
  // Checking two opposite double-line corners proves the size as well as the place: the lower
  // right one is found only if height and width were both kept.
  EXPECT_EQ(fake.char_at(c.top, c.left), 0xC9);
  EXPECT_EQ(fake.char_at(c.top + c.spec.height - 1, c.left + c.spec.width - 1), 0xBC);
}

// Centring is (screen size - window size) / 2 + 1, rounded down: 43 rows with height 5 give 38 / 2
// + 1 = 20, and 80 columns with width 41 give 39 / 2 + 1 = 20.
INSTANTIATE_TEST_SUITE_P(
    Centring, PlacementTest,
    ::testing::Values(
        PlacementCase{
            "both_on_25_rows", AdapterProfile::VGA_25, {0, 0, 5, 42, 0x70, 0xF0, 2, 6}, 11, 20},
        PlacementCase{
            "both_on_43_rows", AdapterProfile::VGA_43, {0, 0, 5, 42, 0x70, 0xF0, 2, 6}, 20, 20},
        PlacementCase{
            "both_on_50_rows", AdapterProfile::VGA_50, {0, 0, 6, 41, 0x70, 0xF0, 2, 6}, 23, 20},
        PlacementCase{"rows_only", AdapterProfile::VGA_25, {0, 7, 4, 10, 0x1F, 0x13, 2, 1}, 11, 7},
        PlacementCase{
            "columns_only", AdapterProfile::VGA_25, {3, 0, 4, 11, 0x1F, 0x13, 2, 1}, 3, 35},
        // Only the low byte of each figure counts.
        PlacementCase{"low_bytes_only",
                      AdapterProfile::VGA_25,
                      {0x0102, 0x0203, 4, 10, 0x1F, 0x13, 2, 1},
                      2,
                      3}),
    [](const auto& info) { return std::string(info.param.name); });

// A 4 x 5 window of each border style as the screen shows it: every frame
// piece appears, the edges more than once.
const char* const FRAME_PICTURES[BORDER_SETS] = {
    "     \n     \n     \n     \n",  // 0: blanks
    "┌───┐\n│   │\n│   │\n└───┘\n", "╔═══╗\n║   ║\n║   ║\n╚═══╝\n", "╒═══╕\n│   │\n│   │\n╘═══╛\n",
    "╓───╖\n║   ║\n║   ║\n╙───╜\n", "█████\n█   █\n█   █\n█████\n", "█▀▀▀█\n█   █\n█   █\n█▄▄▄█\n",
    "▐▀▀▀▌\n▐   ▌\n▐   ▌\n▐▄▄▄▌\n", "▄▄▄▄▄\n▌   ▐\n▌   ▐\n▀▀▀▀▀\n", "░░░░░\n░   ░\n░   ░\n░░░░░\n",
    "▒▒▒▒▒\n▒   ▒\n▒   ▒\n▒▒▒▒▒\n", "▓▓▓▓▓\n▓   ▓\n▓   ▓\n▓▓▓▓▓\n", "·····\n·   ·\n·   ·\n·····\n",
    "∙∙∙∙∙\n∙   ∙\n∙   ∙\n∙∙∙∙∙\n",
};

// The style number is also the index into the pictures, so a new border set needs its picture at
// the same place.
TEST_F(WindowTest, EveryBorderStyleDrawsItsFramePieces) {
  start_windows();
  set_window_options(0);
  for (int style = 0; style < BORDER_SETS; ++style) {
    SCOPED_TRACE("border style " + std::to_string(style));
    open_window({4, 6, 4, 5, 0x1F, 0x13, static_cast<uint16_t>(style), 1});
    EXPECT_EQ(screen_picture(fake, 4, 6, 4, 5), FRAME_PICTURES[style]);
    // Style 0 passes this as well: its frame is made of blanks but still takes up the edge cells
    // in the frame colour, unlike BORDER_NONE, which leaves the whole rectangle to the text.
    EXPECT_EQ(attr_picture(fake, 4, 6, 4, 5, WINDOW_LEGEND), "bbbbb\nbtttb\nbtttb\nbbbbb\n");
    // Closing in every round keeps the stack at one window; without it the sixth style would halt
    // with too many windows.
    close_window();
  }
}

TEST_F(WindowTest, SingleLineFrameAsAPicture) {
  start_windows();
  set_window_options(0);
  open_window({2, 3, 4, 6, 0x1F, 0x13, 1, 1});
  // The picture starts one row above and one column left of the window and ends one beyond it, so
  // a frame piece outside the rectangle would show.
  EXPECT_EQ(screen_picture(fake, 1, 2, 6, 8),
            "        \n"
            " ┌────┐ \n"
            " │    │ \n"
            " │    │ \n"
            " └────┘ \n"
            "        \n");
}

TEST_F(WindowTest, WindowWithoutFrameUsesItsWholeRectangle) {
  start_windows();
  // On a cleared screen the blanks expected below would prove nothing; over the pattern they show
  // that the window really blanked its area.
  paint_pattern();
  set_window_options(0);
  open_window({4, 6, 3, 5, 0x1F, 0x13, BORDER_NONE, 1});
  const WindowRecord& w = window_manager().current_window;
  // With a frame the interior would start at row 5, column 7 and shrink to 1 x 3. Here it equals
  // the rectangle in the spec.
  EXPECT_EQ(w.in_top, 4);
  EXPECT_EQ(w.in_left, 6);
  EXPECT_EQ(w.in_height, 3);
  EXPECT_EQ(w.in_width, 5);
  EXPECT_EQ(screen_picture(fake, 4, 6, 3, 5), "     \n     \n     \n");
  EXPECT_EQ(attr_picture(fake, 4, 6, 3, 5, WINDOW_LEGEND), "ttttt\nttttt\nttttt\n");
  EXPECT_EQ(fake.cursor_row(), 4);
  EXPECT_EQ(fake.cursor_col(), 6);
}

// Both columns follow from the main window's left edge 14 and width 53. A right shadow has its
// strip at 14 + 53 = 67 and its bottom from 14 + 2 = 16; a left one starts both at 14 - 2 = 12.
struct ShadowCase {
  const char* name;
  uint16_t options;
  int strip_col;   // first of the two columns of the vertical strip
  int bottom_col;  // first column of the strip under the window
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const ShadowCase& c, std::ostream* os) { *os << c.name; }

class ShadowTest : public WindowTest, public ::testing::WithParamInterface<ShadowCase> {};

// The main menu window over a patterned screen: the shadow blackens exactly
// its two strips, and closing gives back every cell, those only the shadow
// covered included.
TEST_P(ShadowTest, ShadowCoversItsStripsAndCloseGivesEveryCellBack) {
  const ShadowCase& c = GetParam();
  start_windows();
  // The pattern goes on after start_windows, which clears the screen, and before the shot that the
  // close is measured against.
  paint_pattern();
  ScreenShot before = shot();

  set_window_options(c.options);
  open_window(MAIN_WINDOW);

  ScreenShot open = shot();
  auto in_window = [](int row, int col) { return row >= 5 && row <= 15 && col >= 14 && col <= 66; };
  auto in_shadow = [&](int row, int col) {
    // The vertical strip begins one row below the window's top. The bottom strip is as wide as the
    // window, so it ends at column 68 for a right shadow and 64 for a left one.
    return (row >= 6 && row <= 15 && col >= c.strip_col && col <= c.strip_col + 1) ||
           (row == 16 && col >= c.bottom_col && col < c.bottom_col + 53);
  };
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      // The window's own cells differ from the pattern by design and are left out here.
      if (in_window(row, col)) continue;
      if (in_shadow(row, col)) {
        // The pattern has no blanks and no attribute 0, so both checks fail for a cell the shadow
        // missed.
        EXPECT_EQ(open.char_at(row, col), ' ') << row << "," << col;
        EXPECT_EQ(open.attr_at(row, col), 0x00) << row << "," << col;
      } else {
        EXPECT_EQ(open.char_at(row, col), before.char_at(row, col)) << row << "," << col;
        EXPECT_EQ(open.attr_at(row, col), before.attr_at(row, col)) << row << "," << col;
      }
    }
  }

  close_window();
  EXPECT_EQ(shot(), before);
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Sides, ShadowTest,
                         ::testing::Values(ShadowCase{"right", WO_SHADOW_RIGHT, 67, 16},
                                           ShadowCase{"left", WO_SHADOW_LEFT, 12, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

// Five is the most the stack holds. Each close must bring back exactly what was there before that
// window opened, including the parts of lower windows it covered.
TEST_F(WindowTest, FiveStackedWindowsClosedInReverseGiveTheScreenBackByteForByte) {
  start_windows();
  paint_pattern();
  // A cursor away from the home position makes it visible at the end whether the original place
  // was restored.
  set_cursor_position(20, 30);

  struct Layer {
    uint16_t options;
    WindowSpec spec;
  };
  // Each window overlaps the one opened just before it, so a wrong save or restore damages a
  // neighbour. The options and border styles vary to send different drawing paths through the same
  // stack.
  const Layer layers[] = {
      {WO_SHADOW_RIGHT, {2, 3, 8, 20, 0x1F, 0x13, 1, 1}},
      {WO_SHADOW_LEFT, {6, 15, 10, 30, 0x1F, 0x13, 2, 2}},
      {WO_SHADOW_RIGHT | WO_EXPLODE | WO_HIDE_CURSOR, {4, 30, 12, 40, 0x1F, 0x13, 3, 3}},
      {WO_NO_CLEAR, {10, 5, 8, 60, 0x2E, 0x13, 5, 4}},
      {WO_SHADOW_RIGHT, {15, 40, 6, 20, 0x4F, 0x13, BORDER_NONE, 5}},
  };
  std::vector<ScreenShot> before;
  std::vector<int> output_before;
  for (const Layer& layer : layers) {
    // Taken before the open, so entry i holds the screen without window i + 1 but with the "x"
    // written into the window below it.
    before.push_back(shot());
    output_before.push_back(video_state().output_position);
    set_window_options(layer.options);
    open_window(layer.spec);
    // Something written into each window must vanish with it.
    write_in_window(1, 1, "x");
  }
  EXPECT_EQ(window_manager().top_slot, 5);
  EXPECT_EQ(fake.heap_blocks_in_use(), 5u);

  // Runs backwards because close_window removes the top window: the first round closes the fifth,
  // compares with entry 4 and leaves 4 blocks in use.
  for (int i = 4; i >= 0; --i) {
    close_window();
    SCOPED_TRACE("after closing window " + std::to_string(i + 1));
    EXPECT_EQ(shot(), before[static_cast<size_t>(i)]) << "cells, cursor and cursor shape";
    EXPECT_EQ(video_state().output_position, output_before[static_cast<size_t>(i)]);
    EXPECT_EQ(fake.heap_blocks_in_use(), static_cast<size_t>(i));
  }
  EXPECT_EQ(fake.cursor_row(), 20);
  EXPECT_EQ(fake.cursor_col(), 30);
}

TEST_F(WindowTest, NoClearKeepsWhatLayUnderTheInterior) {
  start_windows();
  paint_pattern();
  ScreenShot before = shot();
  set_window_options(WO_NO_CLEAR);
  open_window({4, 6, 4, 6, 0x1F, 0x13, 2, 1});
  // Row 5, column 7 is the first interior cell, and the four characters span the interior's full
  // width. Only the text is compared, not the attributes.
  EXPECT_EQ(shot().text_at(5, 7, 4), before.text_at(5, 7, 4));
  // The option spares the interior alone; the frame is drawn all the same.
  EXPECT_EQ(fake.char_at(4, 6), 0xC9);
}

// A relative window borrows the one below: it is placed inside that interior and saves nothing, so
// closing it changes which window is current but not the picture.
TEST_F(WindowTest, RelativeWindowSitsInTheInteriorBelowAndItsPictureStaysOnClose) {
  start_windows();
  paint_pattern();
  ScreenShot before = shot();
  set_window_options(0);
  open_window({5, 10, 10, 40, 0x1F, 0x13, 2, 1});  // interior rows 6-13, columns 11-48

  set_window_options(WO_RELATIVE);
  // Zeros centre within the 8 x 38 interior, not the screen. Interior row 3 becomes screen row 6 +
  // 3 - 1 = 8, and interior column 15 becomes 11 + 15 - 1 = 25.
  open_window({0, 0, 4, 10, 0x70, 0x13, 1, 9});
  const WindowRecord& w = window_manager().current_window;
  EXPECT_EQ(w.top, 8);    // (8 - 4) / 2 + 1 = 3 in the interior
  EXPECT_EQ(w.left, 25);  // (38 - 10) / 2 + 1 = 15 in the interior
  EXPECT_EQ(fake.char_at(8, 25), 0xDA);
  EXPECT_EQ(window_manager().top_slot, 1) << "a relative window takes no slot";
  EXPECT_EQ(fake.heap_blocks_in_use(), 1u) << "nor save-under memory";

  write_in_window(1, 1, "R");
  ScreenShot with_relative = shot();
  close_window();
  // Only cells are compared, because what counts here is that the picture, the "R" included,
  // stays.
  EXPECT_EQ(shot().cells, with_relative.cells);
  EXPECT_EQ(window_manager().current_window.window_id, 1);

  // The relative window lay wholly inside the saved rectangle of the window below, so this close
  // wipes it out too.
  close_window();
  EXPECT_EQ(shot().cells, before.cells);
}

TEST_F(WindowTest, OptionsWithBothShadowsBecomeNothingAtAll) {
  struct Case {
    uint16_t in, stored;
  };
  // Two shadows cancel the whole request, including unrelated bits such as the hidden cursor. A
  // relative window loses both virtual bits but keeps its shadow; without WO_RELATIVE the virtual
  // bits stay.
  const Case cases[] = {
      {WO_SHADOW_LEFT | WO_SHADOW_RIGHT, 0},
      {WO_SHADOW_LEFT | WO_SHADOW_RIGHT | WO_HIDE_CURSOR | WO_EXPLODE, 0},
      {WO_SHADOW_RIGHT | WO_EXPLODE | WO_HIDE_CURSOR, 0x98},
      {WO_RELATIVE | WO_VIRTUAL_SCREEN | WO_VIRTUAL_WINDOW | WO_SHADOW_RIGHT,
       WO_RELATIVE | WO_SHADOW_RIGHT},
      {WO_VIRTUAL_SCREEN | WO_VIRTUAL_WINDOW, WO_VIRTUAL_SCREEN | WO_VIRTUAL_WINDOW},
  };
  start_windows();
  for (const Case& c : cases) {
    set_window_options(c.in);
    // The rounds share one window manager, so this also shows that each call replaces the former
    // options and does not add to them.
    EXPECT_EQ(window_manager().pending_options, c.stored) << "options " << c.in;
  }
}

TEST_F(WindowTest, WindowOpenedAfterBothShadowsHasNoShadowAndAVisibleCursor) {
  start_windows();
  paint_pattern();
  ScreenShot before = shot();
  set_window_options(WO_SHADOW_LEFT | WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
  open_window(MAIN_WINDOW);
  // Without a shadow only the window itself is saved, 1166 bytes instead of the 1320 a shadowed
  // one needs.
  EXPECT_EQ(window_manager().current_window.save_bytes, 11 * 53 * 2);
  EXPECT_EQ(fake.heap_bytes_in_use(), 11u * 53 * 2);
  // Columns 14 to 69 span the whole bottom strip of a right shadow. The pattern has no blanks, so
  // a shadow there would change the text.
  EXPECT_EQ(shot().text_at(16, 14, 56), before.text_at(16, 14, 56));
  EXPECT_EQ(shot().text_at(6, 67, 2), before.text_at(6, 67, 2));
  EXPECT_EQ(fake.cursor_shape() & CURSOR_HIDDEN, 0);
}

// Options are set once for two opens. The second window must be shadowed and hide its cursor just
// as if they had been set again.
TEST_F(WindowTest, OptionsStayInForceForLaterWindows) {
  start_windows();
  set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
  open_window(MAIN_WINDOW);
  close_window();
  open_window(MAIN_WINDOW);
  EXPECT_EQ(fake.attr_at(16, 20), 0x00) << "shadowed again";
  // Hiding adds a flag to the cursor shape and keeps the shape itself, so closing can show the
  // same underline again.
  EXPECT_EQ(fake.cursor_shape(), 0x0607 | CURSOR_HIDDEN);
  close_window();
  EXPECT_EQ(fake.cursor_shape(), 0x0607) << "the screen's cursor shows again";
}

}  // namespace
