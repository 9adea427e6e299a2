// The introduction's three pages in one window: each page's text at its
// cells, and the window, frame, title and shadow kept from page to page.
#include "app/shell/app_fixture.h"

namespace {

class IntroductionTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(run_with_keys({' ', 'I', 'a', 'b', 'c', 27}), 0);
    ASSERT_EQ(fake.key_waits.size(), 6u);
  }
  const ScreenShot& menu_before() { return fake.key_waits[1]; }
  const ScreenShot& page(int n) { return fake.key_waits[static_cast<size_t>(1 + n)]; }
  const ScreenShot& menu_after() { return fake.key_waits[5]; }

  // Interior rows 1 to 15 are screen rows 5 to 19, columns 15 to 61.
  static std::string interior_row(const ScreenShot& shot, int row) {
    return shot.text_at(4 + row, 15, 47);
  }
};

TEST_F(IntroductionTest, WindowFrameTitleAndShadowStayOnEveryPage) {
  for (int n = 1; n <= 3; ++n) {
    SCOPED_TRACE("page " + std::to_string(n));
    const ScreenShot& shot = page(n);
    EXPECT_EQ(screen_kind(shot), "intro " + std::to_string(n));
    EXPECT_EQ(screen_picture(shot, 4, 14, 1, 49),
              "╔════════════════ Introduction ═════════════════╗\n");
    EXPECT_EQ(attr_picture(shot, 4, 14, 1, 49, {{0x13, 'b'}, {0x1E, 'T'}}),
              "bbbbbbbbbbbbbbbbbTTTTTTTTTTTTTTbbbbbbbbbbbbbbbbbb\n");
    EXPECT_EQ(screen_picture(shot, 20, 14, 1, 49),
              "╚═══════════════════════════════════════════════╝\n");
    // Lines that ran past the interior would have overwritten the sides.
    for (int row = 5; row <= 19; ++row) {
      EXPECT_EQ(shot.char_at(row, 14), 0xBA) << "row " << row;
      EXPECT_EQ(shot.char_at(row, 62), 0xBA) << "row " << row;
      EXPECT_EQ(shot.attr_at(row, 62), 0x13) << "row " << row;
      EXPECT_EQ(attr_picture(shot, row, 15, 1, 47, {{0x1F, 't'}}), std::string(47, 't') + "\n");
    }
    // The main menu's options are still in force: the window casts a shadow.
    for (int row = 5; row <= 20; ++row) {
      EXPECT_EQ(shot.attr_at(row, 63), 0x00);
      EXPECT_EQ(shot.attr_at(row, 64), 0x00);
    }
    EXPECT_EQ(attr_picture(shot, 21, 14, 1, 52, {{0x70, '.'}, {0x00, 's'}}),
              ".." + std::string(49, 's') + ".\n");
    EXPECT_TRUE(bare_background_outside(shot, {{4, 14, 17, 51}, {21, 16, 1, 49}}));
  }
}

TEST_F(IntroductionTest, PageOneText) {
  const ScreenShot& shot = page(1);
  struct Cell {
    int row, col;
    const char* text;
  };
  const Cell cells[] = {
      {6, 18, "U.S. Savings Note Valuation and Analysis"},
      {8, 36, "KARBO"},
      {9, 33, "version 4.0"},
      {12, 18, "is to maintain a file and determine the"},
      {13, 18, "value of variable rate United States"},
      {14, 18, "Savings Notes.  The values cover Nov 1991"},
      {15, 18, "to May 2019 as the Treasury published them,"},
      {16, 18, "and each note's final value after that: all"},
      {17, 18, "notes reached final maturity by Oct 2000."},
      {18, 18, "The Treasury's tables are in data/treasury."},
      {19, 18, "The reports mark each matured note with a *."},
  };
  for (const Cell& cell : cells) {
    int length = static_cast<int>(std::string(cell.text).size());
    EXPECT_EQ(shot.text_at(cell.row, cell.col, length), cell.text);
    EXPECT_EQ(shot.text_at(cell.row, 15, cell.col - 15), std::string(cell.col - 15, ' '))
        << "nothing left of row " << cell.row << "'s text";
  }
  for (int row : {1, 3, 6, 7}) {
    EXPECT_EQ(interior_row(shot, row), std::string(47, ' ')) << "interior row " << row;
  }
}

// Pages 2 and 3 have a fixed heading and free text in a column of their own.
struct FreePage {
  int number;
  int column;  // the interior column the text starts in
  std::vector<int> text_rows;
  std::vector<int> blank_rows;
};

TEST_F(IntroductionTest, PagesTwoAndThreeHoldTheirTextInTheirRowsAndColumn) {
  const FreePage pages[] = {
      {2, 4, {5, 6, 7, 8, 9, 10, 11, 12, 13, 14}, {1, 3, 4, 15}},
      {3, 6, {4, 5, 6, 7, 8, 9, 11, 12, 13, 15}, {1, 3, 10, 14}},
  };
  for (const FreePage& p : pages) {
    SCOPED_TRACE("page " + std::to_string(p.number));
    const ScreenShot& shot = page(p.number);
    EXPECT_EQ(shot.text_at(6, 21, 35), "Savings Note Valuation and Analysis");
    EXPECT_EQ(shot.text_at(6, 15, 6), "      ");
    EXPECT_EQ(shot.text_at(6, 56, 6), "      ");
    for (int row : p.text_rows) {
      std::string text = interior_row(shot, row);
      EXPECT_EQ(text.find_first_not_of(' '), static_cast<size_t>(p.column - 1))
          << "interior row " << row;
    }
    for (int row : p.blank_rows) {
      EXPECT_EQ(interior_row(shot, row), std::string(47, ' ')) << "interior row " << row;
    }
  }
}

TEST_F(IntroductionTest, TurningAPageLeavesNothingOfTheOneBefore) {
  // Rows that held text on one page and none on the next.
  EXPECT_NE(interior_row(page(1), 4), std::string(47, ' '));
  EXPECT_EQ(interior_row(page(2), 4), std::string(47, ' ')) << "KARBO is gone";
  EXPECT_NE(interior_row(page(2), 10), std::string(47, ' '));
  EXPECT_EQ(interior_row(page(3), 10), std::string(47, ' '));
  EXPECT_NE(interior_row(page(2), 14), std::string(47, ' '));
  EXPECT_EQ(interior_row(page(3), 14), std::string(47, ' '));
}

TEST_F(IntroductionTest, ClosingGivesTheMenuBackAsItWas) { EXPECT_EQ(menu_after(), menu_before()); }

}  // namespace
