// The window manager on the terminal backend, with a stand-in terminal: what
// the backend answers to the BIOS questions makes the program see an 80 x 25
// VGA colour display in mode 3 (a monochrome one in mode 7 when the terminal
// has no colours) on an 80386, and the windows it then draws, on whichever
// page, are the ones the terminal shows.
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include "platform/terminal_backend.h"
#include "support/module_reset.h"
#include "window/screen.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

struct DisplayCase {
  const char* term;
  uint8_t mode;
  uint8_t display_class;
  uint16_t segment;
  uint16_t cursor_shape;  // the start-up cursor and the underline
};

void PrintTo(const DisplayCase& c, std::ostream* out) { *out << c.term; }

class TerminalDisplayTest : public testing::TestWithParam<DisplayCase> {
 protected:
  void SetUp() override {
    // The stand-in terminal has no size of its own; curses takes it from here.
    setenv("LINES", "25", 1);
    setenv("COLUMNS", "80", 1);
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    keys_in_ = fdopen(fds[0], "r");
    keys_out_ = fds[1];
    screen_out_ = std::tmpfile();
    ASSERT_NE(screen_out_, nullptr);
    terminal_ = std::make_unique<TerminalPlatform>(keys_in_, screen_out_, GetParam().term);
    platform_install(terminal_.get());
    reset_screen_modules();
  }

  void TearDown() override {
    reset_screen_modules();
    platform_install(nullptr);
    terminal_.reset();
    if (keys_in_ != nullptr) std::fclose(keys_in_);
    if (keys_out_ >= 0) close(keys_out_);
    if (screen_out_ != nullptr) std::fclose(screen_out_);
  }

  // Everything sent to the stand-in terminal since the last call.
  std::string new_screen_bytes() {
    std::fflush(screen_out_);
    std::string text;
    std::FILE* in =
        std::fopen(("/proc/self/fd/" + std::to_string(fileno(screen_out_))).c_str(), "rb");
    if (in == nullptr) return text;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, in)) > 0) text.append(buffer, n);
    std::fclose(in);
    std::string added = text.substr(seen_);
    seen_ = text.size();
    return added;
  }

  std::unique_ptr<TerminalPlatform> terminal_;
  std::FILE* keys_in_ = nullptr;
  int keys_out_ = -1;
  std::FILE* screen_out_ = nullptr;
  size_t seen_ = 0;
};

TEST_P(TerminalDisplayTest, TheWindowManagerSeesItsDisplayAndTheTerminalShowsItsWindows) {
  const DisplayCase& c = GetParam();
  init_windows(0x70, /*clear_screen=*/true, /*keep_cursor=*/false);
  const VideoState& v = video_state();
  EXPECT_EQ(v.mode, c.mode);
  EXPECT_EQ(v.screen_cols, 80);
  EXPECT_EQ(v.screen_rows, 25);
  EXPECT_EQ(v.display_class, c.display_class);
  EXPECT_EQ(v.display_segment, c.segment);
  EXPECT_FALSE(v.snow_avoidance);
  EXPECT_EQ(v.cpu_class, 3) << "an 80386";
  EXPECT_EQ(v.startup_cursor_shape, c.cursor_shape);
  EXPECT_EQ(v.underline_cursor_shape, c.cursor_shape);

  set_window_options(0);
  open_window({4, 6, 4, 8, 0x1F, 0x13, 2, 1});
  write_in_window(1, 1, "ON-PAGE0");
  terminal_->flush_screen();
  std::string shown = new_screen_bytes();
  EXPECT_NE(shown.find("ON-PAGE0"), std::string::npos) << shown;
  EXPECT_NE(shown.find("╔══════╗"), std::string::npos) << shown;

  // A page other than the first, by the page size the BIOS data gives.
  select_output_page(1);
  write_text_at(10, 10, 0x07, "ON-PAGE1");
  terminal_->flush_screen();
  EXPECT_EQ(new_screen_bytes().find("ON-PAGE1"), std::string::npos) << "page 1 is not shown yet";
  show_page(1);
  terminal_->flush_screen();
  EXPECT_NE(new_screen_bytes().find("ON-PAGE1"), std::string::npos);
  close_window();
}

INSTANTIATE_TEST_SUITE_P(Terminals, TerminalDisplayTest,
                         testing::Values(DisplayCase{"xterm-256color", 3, 8, 0xB800, 0x0607},
                                         DisplayCase{"vt100", 7, 7, 0xB000, 0x0B0C}),
                         [](const testing::TestParamInfo<DisplayCase>& info) {
                           return std::string(info.param.mode == 3 ? "Colour" : "Monochrome");
                         });

}  // namespace
