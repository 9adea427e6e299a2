// The Reports menu and the single-note report from key scripts: what is
// printed byte for byte, what the screen shows, and the keys that end the
// report early.
#include "valuation/reports/report_fixture.h"

namespace {

const std::string LINE_Q1 =
    "     Q1            $100     1967     JAN     443.08    362.08      447.01\n";

TEST_F(ReportTest, PrintedNoteIsOneSixtySixLinePage) {
  add_note("Q1", "100", "67", "1");
  // Menu A, period 1, serial typed in lower case, printer, key after the caution.
  ASSERT_TRUE(run_keys("A1q1\rP  ", reports_menu));
  EXPECT_EQ(fake.printer_bytes, printed_heading("Nov 1991") + LINE_Q1 + std::string(55, '\n'));
  ASSERT_GE(fake.printer_writes.size(), 3u);
  std::vector<size_t> feeds(fake.printer_writes.end() - 3, fake.printer_writes.end());
  EXPECT_EQ(feeds, (std::vector<size_t>{23, 23, 9}));
  // The caution stood on the screen at the pause before printing, the
  // wait before the notice of the printing.
  const ScreenShot& caution = fake.key_waits[fake.key_waits.size() - 2];
  EXPECT_EQ(caution.text_at(15, 15, 46), "MAKE SURE PRINTER IS ON AND PAPER IS LINED UP!");
  EXPECT_EQ(caution.attr_at(15, 15), 0xF4);
  EXPECT_TRUE(fake.stdout_bytes.empty());
}

TEST_F(ReportTest, PrintedSerialNotFoundStillFillsThePage) {
  add_note("Q1", "100", "67", "1");
  for (const char* keys : {"A6Q2\rP  ", "A6\rP  "}) {  // another serial; Enter alone
    fake.printer_bytes.clear();
    ASSERT_TRUE(run_keys(keys, reports_menu));
    EXPECT_EQ(fake.printer_bytes, printed_heading("Apr 1992") + std::string(55, '\n')) << keys;
  }
}

TEST_F(ReportTest, ScreenShowsTheLineWithItsNumberInBothMargins) {
  add_note("Q1", "10000", "67", "10");
  ASSERT_TRUE(run_keys("A6q1\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(shot.text_at(2, 10, 62),
            " Serial     Face    Year   Month   Current   Interest  Percent");
  EXPECT_EQ(shot.text_at(3, 10, 61),
            " Number     Value   Purch  Purch   Value     Earned    Earned");
  EXPECT_EQ(shot.attr_at(2, 10), 0x70);
  EXPECT_EQ(screen_picture(shot, 4, 6, 1, 3), "╔══\n");
  EXPECT_EQ(shot.text_at(6, 7, 64),
            " Q1            10000   1967    OCT    44516.00  36416.00  449.58");
  EXPECT_EQ(shot.text_at(6, 1, 4), "   1");
  EXPECT_EQ(shot.text_at(6, 74, 4), "   1");
  EXPECT_EQ(shot.attr_at(6, 1), 0x70);
  EXPECT_EQ(shot.attr_at(6, 8), 0x1F);
  EXPECT_EQ(screen_picture(shot, 10, 6, 1, 3), "╚══\n") << "the one-line report window";
  EXPECT_TRUE(fake.printer_bytes.empty());
  // Everything is gone when the menu has returned.
  EXPECT_EQ(fake.row_text(6).find_first_not_of(' '), std::string::npos);
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
}

TEST_F(ReportTest, ScreenSerialNotFound) {
  add_note("Q1", "100", "67", "1");
  ASSERT_TRUE(run_keys("A1Q12\rS ", reports_menu));
  const ScreenShot& shot = last_wait();
  EXPECT_EQ(shot.text_at(8, 19, 37), "This Serial Number not in index file!");
  EXPECT_EQ(shot.attr_at(8, 19), 0x9A);
  EXPECT_EQ(shot.text_at(6, 1, 5), "     ") << "no number";
  EXPECT_EQ(shot.text_at(6, 7, 66), std::string(66, ' ')) << "no line";
}

TEST_F(ReportTest, OfTwoNotesWithOneSerialTheLastAddedIsShown) {
  add_note("Q1", "25", "67", "1");
  add_note("Q1", "50", "70", "12");
  ASSERT_TRUE(run_keys("A1Q1\rS ", reports_menu));
  EXPECT_EQ(last_wait().text_at(6, 8, 30), "Q1            50      1970    ");
}

TEST_F(ReportTest, OtherKeysEndTheReportWithNothingShownOrPrinted) {
  add_note("Q1", "100", "67", "1");
  struct Script {
    const char* keys;
    size_t key_waits;  // menu, period window, serial characters, output
  } scripts[] = {
      {"A9", 2},                    // a key that is no choice: no serial asked for
      {"A\x1b", 2},                 // ESC at the period window
      {"A1Q1\rX", 6},               // neither S nor P: abandoned
      {"A1Q1\r\x1b", 6}, {"X", 1},  // not a report at all
  };
  for (const Script& s : scripts) {
    fake.key_waits.clear();
    ASSERT_TRUE(run_keys(s.keys, reports_menu)) << s.keys;
    EXPECT_EQ(fake.key_waits.size(), s.key_waits) << s.keys;
    EXPECT_TRUE(fake.printer_bytes.empty()) << s.keys;
    EXPECT_TRUE(fake.stdout_bytes.empty()) << s.keys;
    EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << s.keys;
    for (int row = 2; row <= 21; ++row)
      EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << s.keys << " row " << row;
  }
}

TEST_F(ReportTest, MenuAndPeriodWindows) {
  add_note("Q1", "100", "67", "1");
  ASSERT_TRUE(run_keys("A9", reports_menu));
  const ScreenShot& menu = fake.key_waits[0];
  EXPECT_EQ(screen_picture(menu, 5, 32, 1, 11), "═ Reports ═\n");
  EXPECT_EQ(menu.text_at(7, 18, 38), "A  (Calculate interest on single note)");
  EXPECT_EQ(menu.text_at(9, 18, 36), "B  (Calculate interest on all notes)");
  EXPECT_EQ(menu.text_at(11, 18, 22), "C  (List of all notes)");
  EXPECT_EQ(menu.text_at(13, 18, 11), "ESC  (Quit)");
  EXPECT_EQ(screen_picture(menu, 16, 14, 1, 3), "╚══\n") << "two rows deeper for C";
  EXPECT_EQ(menu.text_at(14, 15, 45), std::string(45, ' ')) << "a free row under ESC";
  const ScreenShot& period = fake.key_waits[1];
  EXPECT_EQ(period.text_at(5, 27, 25), " Select Redemption Month ");
  EXPECT_EQ(period.text_at(7, 16, 37), " 1.  Nov 1991           4. Feb  1992 ");
  EXPECT_EQ(period.text_at(9, 16, 37), " 2.  Dec 1991           5. Mar  1992 ");
  EXPECT_EQ(period.text_at(11, 16, 37), " 3.  Jan 1992           6. Apr  1992 ");
  // The clock of the fake says July 2026.
  EXPECT_EQ(period.text_at(13, 15, 50),
            "  7.  Another month, Nov 1991 to Jul 2026" + std::string(9, ' '));
  EXPECT_EQ(period.text_at(14, 15, 50), "  8.  This month, Jul 2026" + std::string(24, ' '));
  EXPECT_EQ(period.text_at(15, 15, 50), std::string(50, ' '));
  EXPECT_EQ(screen_picture(period, 16, 14, 1, 3), "╚══\n") << "a row deeper for key 8";
  EXPECT_EQ(period.attr_at(17, 16), 0x00) << "shadow on the right and below";
}

// A pasted line far past a serial's length at the serial prompt, then taken
// back to the serial: the prompt and the frame stand at every key, the echo
// keeps inside the window, and the serial left at Enter is the one reported.
TEST_F(ReportTest, TheSerialPromptStaysThroughALongLineAndItsBackspaces) {
  add_note("Q1", "100", "67", "1");
  std::string typed = "q1" + std::string(120, 'z') + std::string(97, '\b');
  ASSERT_TRUE(run_keys("A1" + typed + "\rS ", reports_menu));
  // Waits: menu, period, one before each typed key and Enter, output, report.
  ASSERT_EQ(fake.key_waits.size(), 2 + typed.size() + 1 + 2);
  for (size_t key = 0; key <= typed.size(); ++key) {
    const ScreenShot& shot = fake.key_waits[2 + key];
    EXPECT_EQ(shot.text_at(6, 15, 42), std::string(42, ' ')) << "before key " << key;
    EXPECT_EQ(shot.text_at(7, 15, 27), " Enter Note Serial Number: ") << "before key " << key;
    EXPECT_EQ(shot.text_at(8, 15, 42), std::string(42, ' ')) << "before key " << key;
    for (int row = 6; row <= 8; ++row) {
      EXPECT_EQ(screen_picture(shot, row, 14, 1, 1), "║\n") << "before key " << key;
      EXPECT_EQ(screen_picture(shot, row, 57, 1, 1), "║\n") << "before key " << key;
    }
  }
  EXPECT_EQ(fake.key_waits[2 + 122].text_at(7, 42, 15), std::string(14, 'z') + " ");
  EXPECT_EQ(fake.key_waits[2 + typed.size()].text_at(7, 42, 15), "q1" + std::string(13, ' '));
  EXPECT_EQ(last_wait().text_at(6, 8, 2), "Q1");
}

}  // namespace
