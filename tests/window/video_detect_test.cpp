// Working out the display from the BIOS answers of each kind of machine,
// and the checks init_windows adds on top.
#include <functional>
#include <ostream>
#include <tuple>

#include "window_fixture.h"

namespace {

// What detect_video decides, in one comparable value.
struct Detected {
  // The order of these members is relied on twice: detected() and the rows of DETECT_CASES both
  // fill them by position. A member added or moved here has to be changed in both.
  uint8_t mode, cols, rows, display_class;
  bool snow;
  uint8_t cpu;
  uint16_t startup_cursor, underline_cursor, segment;
  bool cursor_emulation;
  bool emulation_off_bit;  // bit 0 of the video control byte afterwards
  bool operator==(const Detected&) const = default;
};

// The unary plus turns the uint8_t values into int; without it the stream would print them as
// characters. std::hex stays in force until std::dec, so sizes are printed in decimal and cursor
// shapes and segments in hex.
std::ostream& operator<<(std::ostream& out, const Detected& d) {
  return out << std::hex << "mode " << +d.mode << " cols " << std::dec << +d.cols << " rows "
             << +d.rows << " class " << +d.display_class << " snow " << d.snow << " cpu " << +d.cpu
             << std::hex << " startup " << d.startup_cursor << " underline " << d.underline_cursor
             << " segment " << d.segment << " emulation " << d.cursor_emulation << " control bit 0 "
             << d.emulation_off_bit;
}

// The first nine values come from the module's video state. The last two are read from the fake,
// because they are effects of detection on the machine and not results it stores.
Detected detected(FakePlatform& fake) {
  const VideoState& v = video_state();
  return {v.mode,
          v.screen_cols,
          v.screen_rows,
          v.display_class,
          v.snow_avoidance,
          v.cpu_class,
          v.startup_cursor_shape,
          v.underline_cursor_shape,
          v.display_segment,
          fake.cursor_emulation_enabled(),
          (fake.bios_data(BDA_VIDEO_CONTROL) & 1) != 0};
}

struct DetectCase {
  const char* name;
  AdapterProfile profile;
  int cpu_class;
  std::function<void(FakePlatform&)> tweak;  // BIOS answers changed after posing
  // Snow avoidance is expected only for class 2 at 80 columns, and not even there for the pcjr,
  // convertible_lcd and plain pc3270 cases. A wrong class therefore often shows up as a wrong snow
  // value as well.
  Detected expected;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const DetectCase& c, std::ostream* os) { *os << c.name; }

// For cases that take the profile's answers unchanged. The test calls tweak without asking whether
// it is set, and calling an empty std::function throws, so a case needs some function here.
void none(FakePlatform&) {}
void rows(FakePlatform& f, uint8_t count, uint8_t char_height) {
  // The BIOS data holds the row count less one, so 43 rows are stored as 42.
  f.set_bios_data(BDA_ROWS_MINUS_ONE, count - 1);
  f.set_bios_data(BDA_CHAR_HEIGHT, char_height);
}

// In the table below the segment goes with the mode: mode 7 expects MONO, modes 1 and 3 expect
// COLOUR.
constexpr uint16_t MONO = 0xB000, COLOUR = 0xB800;

// Columns: mode, cols, rows, class, snow, cpu, startup cursor, underline
// cursor, display segment, cursor emulation asked for, control bit 0.
// clang-format off
const DetectCase DETECT_CASES[] = {
    {"mda", AdapterProfile::MDA, 0, none,
     {7, 80, 25, 1, false, 0, 0x0B0C, 0x0B0C, MONO, false, false}},
    {"mda_short_cursor_becomes_underline", AdapterProfile::MDA, 1,
     [](FakePlatform& f) { f.set_cursor_shape(0x0607); },
     {7, 80, 25, 1, false, 1, 0x0B0C, 0x0B0C, MONO, false, false}},
    {"mda_cursor_ending_on_line_13_kept", AdapterProfile::MDA, 2,
     [](FakePlatform& f) { f.set_cursor_shape(0x0A0D); },
     {7, 80, 25, 1, false, 2, 0x0A0D, 0x0B0C, MONO, false, false}},
    {"cga", AdapterProfile::CGA, 3, none,
     {3, 80, 25, 2, true, 3, 0x0607, 0x0607, COLOUR, false, false}},
    {"cga_always_25_rows", AdapterProfile::CGA, 0, [](FakePlatform& f) { rows(f, 43, 8); },
     {3, 80, 25, 2, true, 0, 0x0607, 0x0607, COLOUR, false, false}},
    {"cga_mode_bit_7_dropped", AdapterProfile::CGA, 1,
     [](FakePlatform& f) { f.mode_answer.mode = 0x83; },
     {3, 80, 25, 2, true, 1, 0x0607, 0x0607, COLOUR, false, false}},
    {"cga_40_columns_needs_no_snow_avoidance", AdapterProfile::CGA, 2,
     [](FakePlatform& f) { f.mode_answer = {1, 40, 0}; },
     {1, 40, 25, 2, false, 2, 0x0607, 0x0607, COLOUR, false, false}},
    {"ega_colour", AdapterProfile::EGA_COLOUR, 3,
     [](FakePlatform& f) { f.set_bios_data(BDA_VIDEO_CONTROL, 0x61); },
     {3, 80, 25, 4, false, 3, 0x0607, 0x0607, COLOUR, false, false}},
    {"ega_colour_43_rows", AdapterProfile::EGA_COLOUR, 0, [](FakePlatform& f) { rows(f, 43, 8); },
     {3, 80, 43, 4, false, 0, 0x0607, 0x0600, COLOUR, false, true}},
    {"ega_mono", AdapterProfile::EGA_MONO, 1, none,
     {7, 80, 25, 5, false, 1, 0x0B0C, 0x0B0C, MONO, false, false}},
    {"ega_mono_43_rows", AdapterProfile::EGA_MONO, 2, [](FakePlatform& f) { rows(f, 43, 8); },
     {7, 80, 43, 5, false, 2, 0x0B0C, 0x0600, MONO, false, true}},
    {"ega_not_the_active_display", AdapterProfile::EGA_COLOUR, 3,
     [](FakePlatform& f) { f.set_bios_data(BDA_VIDEO_CONTROL, 0x08); },
     {3, 80, 25, 2, true, 3, 0x0607, 0x0607, COLOUR, false, false}},
    {"vga_25", AdapterProfile::VGA_25, 0, none,
     {3, 80, 25, 8, false, 0, 0x0607, 0x0607, COLOUR, true, false}},
    {"vga_43", AdapterProfile::VGA_43, 1, none,
     {3, 80, 43, 8, false, 1, 0x0607, 0x0607, COLOUR, true, false}},
    {"vga_50", AdapterProfile::VGA_50, 2, none,
     {3, 80, 50, 8, false, 2, 0x0607, 0x0607, COLOUR, true, false}},
    {"vga_mono_display", AdapterProfile::VGA_25, 3,
     [](FakePlatform& f) { f.mode_answer.mode = 7; f.display_code = 7; f.set_cursor_shape(0x0B0C); },
     {7, 80, 25, 7, false, 3, 0x0B0C, 0x0B0C, MONO, true, false}},
    // FFh names no display: taken as below 7, so the EGA question decides.
    {"combination_code_ff", AdapterProfile::VGA_25, 0,
     [](FakePlatform& f) { f.display_code = 0xFF; },
     {3, 80, 25, 0xFF, false, 0, 0x0607, 0x0607, COLOUR, false, false}},
    {"combination_names_an_ega", AdapterProfile::VGA_25, 1,
     [](FakePlatform& f) { f.display_code = 4; },
     {3, 80, 25, 4, false, 1, 0x0607, 0x0607, COLOUR, false, false}},
    {"combination_names_a_cga_and_no_ega_answers", AdapterProfile::CGA, 2,
     [](FakePlatform& f) { f.answers_display_combination = true; f.display_code = 2; },
     {3, 80, 25, 2, true, 2, 0x0607, 0x0607, COLOUR, false, false}},
    {"pcjr", AdapterProfile::PCJR, 0, none,
     {3, 80, 25, 2, false, 0, 0x0607, 0x0607, COLOUR, false, false}},
    {"convertible_lcd", AdapterProfile::CONVERTIBLE_LCD, 1, none,
     {3, 80, 25, 2, false, 1, 0x0607, 0x0607, COLOUR, false, false}},
    {"convertible_on_a_crt", AdapterProfile::CONVERTIBLE_LCD, 2,
     [](FakePlatform& f) { f.convertible_monitor = 0x5151; },
     {3, 80, 25, 2, true, 2, 0x0607, 0x0607, COLOUR, false, false}},
    {"pc3270", AdapterProfile::PC3270, 3, none,
     {3, 80, 25, 2, false, 3, 0x0607, 0x0607, COLOUR, false, false}},
    {"pc3270_table_byte_ff", AdapterProfile::PC3270, 0,
     [](FakePlatform& f) { f.table_byte2 = 0xFF; },
     {3, 80, 25, 2, true, 0, 0x0607, 0x0607, COLOUR, false, false}},
    {"pc3270_monochrome", AdapterProfile::PC3270, 1,
     [](FakePlatform& f) { f.mode_answer.mode = 7; f.set_cursor_shape(0x0B0C); },
     {7, 80, 25, 1, false, 1, 0x0B0C, 0x0B0C, MONO, false, false}},
    // The maker's ROM text is looked at only by init_windows.
    {"zds", AdapterProfile::ZDS, 2, none,
     {3, 80, 25, 2, true, 2, 0x0607, 0x0607, COLOUR, false, false}},
};
// clang-format on

class DetectVideoTest : public WindowTest, public ::testing::WithParamInterface<DetectCase> {};

// Runs one row of the table. The expected values cover changes made to the machine as well as
// answers read from it: ega_colour begins with 0x61 in the control byte, so bit 0 is set, and must
// end with it clear, while ega_colour_43_rows must end with it set.
TEST_P(DetectVideoTest, DecidesFromTheBiosAnswers) {
  const DetectCase& c = GetParam();
  fake.pose_as(c.profile);
  fake.cpu_class = c.cpu_class;
  // Comes after the pose, since it changes single answers of the adapter just set up, and before
  // detect_video, which reads them.
  c.tweak(fake);

  detect_video();
  EXPECT_EQ(detected(fake), c.expected);
  EXPECT_EQ(video_state().output_page, 0);
  EXPECT_EQ(video_state().output_position, 0);

  // The first run may have changed what the BIOS data says, such as control bit 0, so the second
  // works from different input and must still reach the same decision.
  detect_video();
  EXPECT_EQ(detected(fake), c.expected) << "a second run decides the same";
}

INSTANTIATE_TEST_SUITE_P(Adapters, DetectVideoTest, ::testing::ValuesIn(DETECT_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// Detection alone leaves snow avoidance on for the zds row of the table above; here init_windows
// must turn it off once it finds the maker's text. The CGA cases show that the text decides and
// not the profile, and that it has to match in full and in capitals. The EGA and MDA cases have no
// snow avoidance to turn off.
TEST_F(WindowTest, InitWindowsTurnsSnowAvoidanceOffOnlyForAZdsRom) {
  struct Case {
    AdapterProfile profile;
    const char* maker;
    bool snow;
  };
  const Case cases[] = {
      {AdapterProfile::ZDS, "ZDS CORP", false}, {AdapterProfile::CGA, "ZDS CORP", false},
      {AdapterProfile::CGA, "IBM     ", true},  {AdapterProfile::CGA, "ZDS     ", true},
      {AdapterProfile::CGA, "zds corp", true},  {AdapterProfile::EGA_COLOUR, "ZDS CORP", false},
      {AdapterProfile::MDA, "IBM     ", false},
  };
  for (const Case& c : cases) {
    // Clears the state left by the case before, so a snow setting cannot carry over from one
    // machine to the next.
    reset_screen_modules();
    fake.pose_as(c.profile);
    fake.maker_text = c.maker;
    start_windows();
    EXPECT_EQ(video_state().snow_avoidance, c.snow) << c.maker << " profile " << int(c.profile);
  }
}

TEST_F(WindowTest, InitWindowsShowsTheStartupCursorUnlessItIsBiggerThanTheUnderline) {
  struct Case {
    AdapterProfile profile;
    uint16_t bios_cursor;
    bool keep_cursor;
    uint16_t shown;
  };
  // Shapes compare as whole numbers with the underline: 0x0D0E is above 0x0607 and is replaced,
  // 0x0007 is below it and stays, and 0x2000 or 0x2607 is above it because of the high bit. The
  // MDA case with 0x0607 ends at 0x0B0C although it is smaller, since detection has already
  // changed that start-up shape, as the mda_short_cursor case shows.
  const Case cases[] = {
      {AdapterProfile::VGA_25, 0x0607, false, 0x0607},
      {AdapterProfile::VGA_25, 0x0007, false, 0x0007},  // a block cursor stays
      {AdapterProfile::VGA_25, 0x0D0E, false, 0x0607},
      {AdapterProfile::VGA_25, 0x2000, false, 0x0607},  // hidden at start
      {AdapterProfile::VGA_25, 0x2607, false, 0x0607},
      {AdapterProfile::MDA, 0x0B0C, false, 0x0B0C},
      {AdapterProfile::MDA, 0x0607, false, 0x0B0C},
      {AdapterProfile::VGA_25, 0x0D0E, true, 0x0D0E},  // kept as it is
  };
  for (const Case& c : cases) {
    reset_screen_modules();
    fake.pose_as(c.profile);
    fake.set_cursor_shape(c.bios_cursor);
    // Called directly because keep_cursor changes from case to case.
    init_windows(0x70, /*clear_screen=*/true, c.keep_cursor);
    EXPECT_EQ(fake.cursor_shape(), c.shown) << std::hex << c.bios_cursor;
    // The shape shown is also the one the window manager records as standard, including a shape
    // kept through keep_cursor.
    EXPECT_EQ(window_manager().standard_cursor_shape, c.shown) << std::hex << c.bios_cursor;
  }
}

TEST_F(WindowTest, InitWindowsClearsTheScreenOrLeavesIt) {
  paint_pattern();
  ScreenShot painted = shot();
  init_windows(0x70, /*clear_screen=*/false, /*keep_cursor=*/false);
  EXPECT_EQ(shot().cells, painted.cells);
  // The output position starts at the top left even when the screen is left alone.
  EXPECT_EQ(video_state().output_position, 0);

  // Moves the cursor away first, so that finding it at row 1, column 1 afterwards is the work of
  // the clear.
  fake.set_cursor_position(0, 9, 9);
  init_windows(0x1F, /*clear_screen=*/true, /*keep_cursor=*/false);
  for (int row = 1; row <= 25; ++row) {
    // The legend has just the one attribute, so 80 letters t mean that the whole row took the
    // colour passed to init_windows, right up to both edges.
    EXPECT_EQ(attr_picture(fake, row, 1, 1, 80, {{0x1F, 't'}}), std::string(80, 't') + "\n");
    EXPECT_EQ(fake.row_text(row), std::string(80, ' '));
  }
  EXPECT_EQ(fake.cursor_row(), 1);
  EXPECT_EQ(fake.cursor_col(), 1);
  EXPECT_EQ(window_manager().top_slot, 0);
}

}  // namespace
