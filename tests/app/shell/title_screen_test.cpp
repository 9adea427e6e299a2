// The title screen: the first thing a run shows, until its key.
#include "app/shell/app_fixture.h"

namespace {

// Runs the program once per test with a space and then Escape, and checks the screen as it stood
// at the first wait for a key. The run has ended before a test body starts, so the tests read the
// kept shot and the fake's records of pauses, not a live screen. Text, attributes and frame are
// compared at 1-based rows and columns. The 43-row test at the end stands on AppTest instead,
// since the adapter must be posed before the run begins.
class TitleScreenTest : public AppTest {
 protected:
  void SetUp() override {
    AppTest::SetUp();
    ASSERT_EQ(run_with_keys({' ', 27}), 0);
    // title() indexes key_waits without a check of its own; a fatal failure here keeps the test
    // body from running on an empty list.
    ASSERT_GE(fake.key_waits.size(), 1u);
  }
  const ScreenShot& title() { return fake.key_waits[0]; }
};

TEST_F(TitleScreenTest, FixedLinesStandCentredOnTheirRows) {
  struct Line {
    int row, col;
    const char* text;
  };
  const Line lines[] = {
      {6, 31, "U.S.  SAVINGS NOTE"},
      {8, 30, "INTEREST CALCULATION"},
      {10, 34, "Version 4.0"},
      {22, 27, "Dedicated to U.S. Veterans"},
  };
  for (const Line& line : lines) {
    EXPECT_EQ(title().text_at(line.row, line.col, static_cast<int>(std::string(line.text).size())),
              line.text);
    // Only the first character's attribute is looked at here; the window test below compares the
    // colours of the whole interior.
    EXPECT_EQ(title().attr_at(line.row, line.col), 0x1F);
  }
}

TEST_F(TitleScreenTest, NoticeLinesFillTheirRowsOnlyAndAreCentred) {
  // Interior rows 10, 13, 14, 15 and 17 carry the maker's notice; the rows
  // between the lines stay blank.
  const int notice_rows[] = {13, 16, 17, 18, 20};
  const int blank_rows[] = {4, 5, 7, 9, 11, 12, 14, 15, 19, 21};
  for (int row : notice_rows) {
    std::string text = title().text_at(row, 21, 38);
    size_t first = text.find_first_not_of(' ');
    // On an empty row both searches give npos and the sum below would mean nothing, so the test
    // stops here.
    ASSERT_NE(first, std::string::npos) << "row " << row << " is empty";
    // The interior is 38 cells wide, so 37 is its last index. An odd-length line has its extra
    // blank on the right: 11 characters leave 13 before and 14 after.
    size_t spare_right = 37 - text.find_last_not_of(' ');
    EXPECT_TRUE(spare_right == first || spare_right == first + 1)
        << "row " << row << " not centred: '" << text << "'";
  }
  for (int row : blank_rows) {
    EXPECT_EQ(title().text_at(row, 21, 38), std::string(38, ' ')) << "row " << row;
  }
}

TEST_F(TitleScreenTest, WindowAndShadowOnTheGreyBackground) {
  // The picture covers rows 2 to 25 and columns 18 to 63. The shadow starts one row below the
  // window's top and two columns in from its left edge.
  EXPECT_EQ(
      attr_picture(title(), 2, 18, 24, 46, {{0x70, '.'}, {0x13, 'b'}, {0x1F, 't'}, {0x00, 's'}}),
      "..............................................\n"
      "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbb....\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bttttttttttttttttttttttttttttttttttttttbss..\n"
      "..bbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbbss..\n"
      "....ssssssssssssssssssssssssssssssssssssssss..\n"
      "..............................................\n");
  EXPECT_EQ(screen_picture(title(), 3, 20, 1, 1), "╔\n");
  EXPECT_EQ(screen_picture(title(), 3, 59, 1, 1), "╗\n");
  EXPECT_EQ(screen_picture(title(), 23, 20, 1, 1), "╚\n");
  EXPECT_EQ(screen_picture(title(), 23, 59, 1, 1), "╝\n");
  // Row 12 is a blank interior row, so only the two side edges show.
  EXPECT_EQ(screen_picture(title(), 12, 20, 1, 40), "║                                      ║\n");
  EXPECT_EQ(screen_picture(title(), 3, 21, 1, 38), "══════════════════════════════════════\n")
      << "no title on the frame";
  EXPECT_TRUE(bare_background_outside(title(), {{3, 20, 21, 42}, {24, 22, 1, 40}}));
}

TEST_F(TitleScreenTest, GrowsFromItsCentreAndHidesTheCursor) {
  // Pauses are counted over the whole run, so one added after the title would fail this too.
  EXPECT_EQ(fake.pauses.size(), 11u) << "a 21 x 40 window grows in 11 frames";
  EXPECT_EQ(fake.total_delay_ms(), 11u * 18);
  EXPECT_NE(title().cursor_shape & CURSOR_HIDDEN, 0);
  EXPECT_EQ(title().text_at(25, 61, 17), "press any key ...");
  EXPECT_EQ(title().attr_at(25, 61), 0x70);
}

TEST_F(AppTest, OnA43RowScreenThePromptGoesToTheLastRow) {
  fake.pose_as(AdapterProfile::VGA_43);
  fake.shot_rows = 43;
  ASSERT_EQ(run_with_keys({' ', 'I', 'a', 'b', 'c', 27}), 0);
  ASSERT_EQ(fake.key_waits.size(), 6u);
  // Waits 1 and 5, answered by 'I' and Escape, are left out of the prompt check.
  for (size_t i : {0u, 2u, 3u, 4u}) {
    EXPECT_EQ(fake.key_waits[i].text_at(43, 61, 17), "press any key ...") << "wait " << i;
    // Row 25 is where the prompt stands on a 25-row screen; blank text here shows that none was
    // left there.
    EXPECT_EQ(fake.key_waits[i].row_text(25), std::string(80, ' ')) << "wait " << i;
  }
  EXPECT_EQ(screen_kind(fake.key_waits[0]), "title") << "windows keep their places";
}

}  // namespace
