// Windows that grow from their centre: the frames drawn on the way, and the
// pause between frames that makes the growth visible.
#include <optional>
#include <ostream>
#include <vector>

#include "window_fixture.h"

namespace {

struct Frame {
  int top, left, height, width;
  bool operator==(const Frame&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Frame& f) {
  return out << "(" << f.top << "," << f.left << " " << f.height << "x" << f.width << ")";
}

// The double-line frame on a shot, found by its corners; each new frame of
// the growth blanks the one before, so at most one is ever visible.
std::optional<Frame> visible_frame(const ScreenShot& shot) {
  for (int row = 1; row <= shot.rows; ++row) {
    for (int col = 1; col <= shot.columns; ++col) {
      if (shot.char_at(row, col) != 0xC9 || shot.attr_at(row, col) != 0x13) continue;
      int right = col;
      while (right <= shot.columns && shot.char_at(row, right) != 0xBB) ++right;
      int bottom = row;
      while (bottom <= shot.rows && shot.char_at(bottom, col) != 0xC8) ++bottom;
      return Frame{row, col, bottom - row + 1, right - col + 1};
    }
  }
  return std::nullopt;
}

// The frames in the order they were drawn: each pause comes just before a
// frame is drawn, so it shows the frame before; the last shows on the screen.
std::vector<Frame> frames_drawn(const std::vector<ScreenShot>& pauses, const ScreenShot& after) {
  std::vector<Frame> frames;
  for (size_t i = 1; i < pauses.size(); ++i) {
    if (auto f = visible_frame(pauses[i])) frames.push_back(*f);
  }
  if (auto f = visible_frame(after)) frames.push_back(*f);
  return frames;
}

struct ExplodeCase {
  const char* name;
  WindowSpec spec;
  std::vector<Frame> frames;
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const ExplodeCase& c, std::ostream* os) { *os << c.name; }

class ExplodeTest : public WindowTest, public ::testing::WithParamInterface<ExplodeCase> {};

TEST_P(ExplodeTest, GrowsFromTheCentreFrameByFrame) {
  const ExplodeCase& c = GetParam();
  start_windows();
  paint_pattern();
  set_window_options(WO_EXPLODE | WO_NO_CLEAR);
  open_window(c.spec);

  ASSERT_FALSE(fake.pauses.empty());
  EXPECT_FALSE(visible_frame(fake.pauses[0])) << "nothing is drawn before the first pause";
  EXPECT_EQ(frames_drawn(fake.pauses, shot()), c.frames);
  EXPECT_EQ(fake.delay_calls(), c.frames.size());

  // Whatever the options say, the interior ends blank.
  const WindowRecord& w = window_manager().current_window;
  for (int row = w.in_top; row <= w.in_bottom; ++row) {
    EXPECT_EQ(shot().text_at(row, w.in_left, w.in_width), std::string(w.in_width, ' '));
  }
}

INSTANTIATE_TEST_SUITE_P(Windows, ExplodeTest,
                         ::testing::Values(
                             // 53 / 11 + 1 = 5, capped at 4 columns a side per frame.
                             ExplodeCase{"main_menu_11x53",
                                         {5, 14, 11, 53, 0x1F, 0x13, 2, 2},
                                         {{8, 35, 2, 8},
                                          {7, 31, 4, 16},
                                          {6, 27, 6, 24},
                                          {5, 23, 8, 32},
                                          {5, 19, 10, 40},
                                          {5, 15, 11, 48},
                                          {5, 14, 11, 53}}},
                             // 40 / 21 + 1 = 2 columns a side per frame.
                             ExplodeCase{"title_21x40",
                                         {3, 20, 21, 40, 0x1F, 0x13, 2, 1},
                                         {{11, 37, 2, 4},
                                          {10, 35, 4, 8},
                                          {9, 33, 6, 12},
                                          {8, 31, 8, 16},
                                          {7, 29, 10, 20},
                                          {6, 27, 12, 24},
                                          {5, 25, 14, 28},
                                          {4, 23, 16, 32},
                                          {3, 21, 18, 36},
                                          {3, 20, 20, 40},
                                          {3, 20, 21, 40}}}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PauseCase {
  const char* name;
  AdapterProfile profile;
  int cpu_class;
  unsigned pause_ms;  // per frame; 0: no pause at all
};

// Google Test prints a case by this in its listings and failures.
void PrintTo(const PauseCase& c, std::ostream* os) { *os << c.name; }

class ExplodePauseTest : public WindowTest, public ::testing::WithParamInterface<PauseCase> {};

TEST_P(ExplodePauseTest, PausesByProcessorClassUnlessWritesAvoidSnow) {
  const PauseCase& c = GetParam();
  fake.pose_as(c.profile);
  fake.cpu_class = c.cpu_class;
  start_windows();
  set_window_options(WO_SHADOW_RIGHT | WO_EXPLODE | WO_HIDE_CURSOR);
  open_window({3, 20, 21, 40, 0x1F, 0x13, 2, 1});

  unsigned frames = 11;
  EXPECT_EQ(fake.delay_calls(), c.pause_ms == 0 ? 0 : frames);
  EXPECT_EQ(fake.total_delay_ms(), frames * c.pause_ms);
  // With or without pauses the window ends whole.
  EXPECT_EQ(visible_frame(shot()), (Frame{3, 20, 21, 40}));
  EXPECT_EQ(fake.attr_at(24, 22), 0x00) << "and casts its shadow";
}

INSTANTIATE_TEST_SUITE_P(Processors, ExplodePauseTest,
                         ::testing::Values(PauseCase{"class0", AdapterProfile::VGA_25, 0, 12},
                                           PauseCase{"class1", AdapterProfile::VGA_25, 1, 12},
                                           PauseCase{"class2", AdapterProfile::VGA_25, 2, 18},
                                           PauseCase{"class3", AdapterProfile::VGA_25, 3, 18},
                                           PauseCase{"snowy_cga", AdapterProfile::CGA, 3, 0},
                                           PauseCase{"zds_cga_needs_no_snow_avoidance",
                                                     AdapterProfile::ZDS, 1, 12}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
