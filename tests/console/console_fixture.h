// A console on a fresh fake 80 x 25 colour screen, with a small text area
// whose cells are pre-filled so that echo, scrolling and stray writes show.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "console/console.h"
#include "support/fake_platform.h"

class ConsoleTest : public ::testing::Test {
 protected:
  // The text area: columns 11 to 20, rows 5 to 7.
  static constexpr int AREA_LEFT = 11, AREA_RIGHT = 20, AREA_TOP = 5, AREA_BOTTOM = 7;
  static constexpr uint8_t ECHO_ATTR = 0x1F;
  static constexpr uint8_t BACKGROUND_ATTR = 0x07;

  void SetUp() override {
    console_reset();
    set_text_area(AREA_LEFT, AREA_TOP, AREA_RIGHT, AREA_BOTTOM);
    set_text_attribute(ECHO_ATTR);
    uint8_t* cells = fake->display_memory(SEG_COLOUR);
    for (int i = 0; i < 80 * 25; ++i) {
      cells[i * 2] = '.';
      cells[i * 2 + 1] = BACKGROUND_ATTR;
    }
  }
  void TearDown() override { console_reset(); }

  void put_cursor(int row, int col) {
    fake->set_cursor_position(0, static_cast<uint8_t>(row - 1), static_cast<uint8_t>(col - 1));
  }
  void put_text(int row, int col, const std::string& text) {
    uint8_t* cells = fake->display_memory(SEG_COLOUR);
    for (size_t i = 0; i < text.size(); ++i) {
      cells[((row - 1) * 80 + (col - 1) + static_cast<int>(i)) * 2] = static_cast<uint8_t>(text[i]);
    }
  }
  std::string text_at(int row, int col, int length) {
    return fake->row_text(row).substr(static_cast<size_t>(col - 1), static_cast<size_t>(length));
  }

  ScopedFakePlatform fake{AdapterProfile::VGA_25};
};
