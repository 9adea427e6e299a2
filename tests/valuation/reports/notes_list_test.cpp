// The list of all notes from key scripts on the fake screen: what each row
// and the totals say, the moves at both ends of one page and of many, the
// search by typed serial, both orders, and the note reports, deletions and
// updates started from a row, with the register unchanged by everything
// but a confirmed change.
#include <algorithm>
#include <functional>
#include <set>

#include "index/index_check.h"
#include "notes/dialogs/note_dialogs.h"
#include "support/file_io_twins.h"
#include "valuation/reports/report_fixture.h"

namespace {

// Where the list stands on the 80 x 25 screen: its window is rows 1 to 23.
constexpr int HEADINGS_ROW = 2;
constexpr int FIRST_ROW = 3;
constexpr int PAGE_ROWS = 16;
constexpr int RULE_ROW = FIRST_ROW + PAGE_ROWS;
constexpr int TOTALS_ROW = RULE_ROW + 1;
constexpr int COUNT_ROW = TOTALS_ROW + 1;
constexpr int STATUS_ROW = COUNT_ROW + 1;
constexpr uint8_t CHOSEN_ATTR = 0x70;

// Keys by their codes; an extended key is its two codes.
using Keys = std::vector<int>;
const Keys UP = {0, 0x48}, DOWN = {0, 0x50}, PAGE_UP = {0, 0x49}, PAGE_DOWN = {0, 0x51},
           HOME = {0, 0x47}, END = {0, 0x4F}, INSERT = {0, 0x52}, DELETE = {0, 0x53},
           F1 = {0, 0x3B}, TAB = {'\t'}, ENTER = {'\r'}, ESCAPE = {27}, BACKSPACE = {8};

Keys operator+(Keys a, const Keys& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}
Keys times(int n, const Keys& keys) {
  Keys all;
  for (int i = 0; i < n; ++i) all = all + keys;
  return all;
}
Keys text(const std::string& typed) {
  Keys keys;
  for (char c : typed) keys.push_back(static_cast<unsigned char>(c));
  return keys;
}

std::string trimmed(std::string text) {
  text.erase(text.find_last_not_of(' ') + 1);
  return text;
}

// One page of the list as the screen shows it.
struct Page {
  std::vector<long> numbers;
  std::vector<std::string> serials;
  int chosen = -1;  // the row in the chosen colours
  std::string chosen_serial() const {
    return chosen < 0 ? "" : serials[static_cast<size_t>(chosen)];
  }
};

Page page_of(const ScreenShot& shot) {
  Page page;
  for (int row = FIRST_ROW; row < FIRST_ROW + PAGE_ROWS; ++row) {
    std::string number = shot.text_at(row, 2, 7);
    if (number.find_first_not_of(' ') == std::string::npos) continue;
    page.numbers.push_back(std::atol(number.c_str()));
    page.serials.push_back(trimmed(shot.text_at(row, 10, 12)));
    if (shot.attr_at(row, 2) == CHOSEN_ATTR) page.chosen = row - FIRST_ROW;
  }
  return page;
}

std::string row_text(const ScreenShot& shot, int row) { return trimmed(shot.text_at(row, 2, 76)); }

class NotesListTest : public ReportTest {
 protected:
  // The list from the Reports menu in the month of `month_keys`, the keys,
  // then ESC; false when the list still waited for a key at the end.
  bool run_list(const Keys& keys, const std::string& month_keys = "1") {
    fake.key_waits.clear();
    fake.push_text("C" + month_keys);
    for (int key : keys + ESCAPE) fake.push_keys({key});
    try {
      reports_menu();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the list was still waiting for a key";
      return false;
    }
    EXPECT_EQ(fake.keys_left(), 0u) << "keys left over: the list ended early";
    return true;
  }
  // The list as it stood before the ESC that ended it.
  const ScreenShot& final_list() { return last_wait(); }

  void add_numbered_notes(int count) {
    for (int i = 1; i <= count; ++i) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "S%02d", i);
      add_note(serial, "25", "67", "10");
    }
  }

  void run_note_entry_menu_until_escape() {
    fake.push_keys({27});
    try {
      run_note_entry_menu();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the entry menu was still waiting for a key";
    }
  }
  // The first wait at the Update Note window.
  static ScreenShot find_update_note(const std::vector<ScreenShot>& waits) {
    for (const ScreenShot& shot : waits)
      if (screen_picture(shot, 5, 14, 1, 45).find(" Update Note") != std::string::npos) return shot;
    ADD_FAILURE() << "no Update Note window";
    return {};
  }

  std::vector<uint8_t> register_bytes() {
    std::vector<uint8_t> bytes = register_files.files.file_bytes(NOTE_DATA_FILE);
    std::vector<uint8_t> index = register_files.files.file_bytes(NOTE_INDEX_FILE);
    bytes.insert(bytes.end(), index.begin(), index.end());
    return bytes;
  }
};

TEST_F(NotesListTest, TheListShowsEveryNoteWithItsFiguresTotalsAndFrame) {
  add_note("Q1", "100", "67", "10");
  add_note("W2", "25", "70", "6");
  add_note("U1", "25", "67", "1");  // no Savings Notes were sold in January 1967
  ASSERT_TRUE(run_list({},
                       "7"
                       "12/2020\r"));
  const ScreenShot& shot = final_list();
  EXPECT_EQ(screen_picture(shot, 1, 1, 1, 80),
            "╔═════════════════ All Notes by Serial, Valued in Dec 2020 ══════════════════╗  \n");
  EXPECT_EQ(row_text(shot, HEADINGS_ROW),
            "    No. Serial        Face Issued       Value  Interest Maturity Status");
  // $25 of October 1967 is worth its final 154.05 from October 1997 on, $25
  // of June 1970 its final 138.70 from June 2000 on.
  EXPECT_EQ(row_text(shot, FIRST_ROW),
            "      1 Q1             100 Oct 1967    616.20    535.20 Oct 1997 matured");
  EXPECT_EQ(row_text(shot, FIRST_ROW + 1),
            "      2 U1              25 Jan 1967 none sold in month           not valued");
  EXPECT_EQ(row_text(shot, FIRST_ROW + 2),
            "      3 W2              25 Jun 1970    138.70    118.45 Jun 2000 matured");
  EXPECT_EQ(row_text(shot, FIRST_ROW + 3), "");
  EXPECT_EQ(screen_picture(shot, RULE_ROW, 1, 1, 3), "╟──\n");
  EXPECT_EQ(screen_picture(shot, RULE_ROW, 77, 1, 2), "─╢\n");
  EXPECT_EQ(row_text(shot, TOTALS_ROW), "Totals: face $125.00  value $754.90  interest $653.65");
  EXPECT_EQ(row_text(shot, COUNT_ROW), "3 notes; 1 left out of the totals: 1 none sold in month");
  EXPECT_EQ(row_text(shot, STATUS_ROW),
            "Q1: Reached final maturity in Oct 1997; earns no more interest.");
  EXPECT_EQ(screen_picture(shot, 23, 1, 1, 2), "╚═\n");
  EXPECT_EQ(shot.attr_at(24, 5), 0x00) << "the shadow below";
  EXPECT_EQ(shot.attr_at(10, 79), 0x00) << "the shadow right";
  EXPECT_EQ(trimmed(shot.text_at(25, 1, 80)),
            "Type a serial to find  Enter report  Del delete  Ins update  Tab order  ESC back");
  // The program's colours: the chosen row in black on grey, the others as
  // every dialog writes, headings and status in the titles' yellow.
  for (int col = 2; col <= 77; ++col) EXPECT_EQ(shot.attr_at(FIRST_ROW, col), 0x70) << col;
  EXPECT_EQ(shot.attr_at(FIRST_ROW + 1, 10), 0x1F);
  EXPECT_EQ(shot.attr_at(HEADINGS_ROW, 10), 0x1E);
  EXPECT_EQ(shot.attr_at(STATUS_ROW, 2), 0x1E);
  EXPECT_EQ(shot.attr_at(1, 1), 0x13);
  // Back at the Reports menu's caller, nothing is left of the list.
  EXPECT_EQ(fake.screen_text().find_first_not_of(" \n"), std::string::npos);
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
}

// The built-in months value a note of January 1967 (the table holds them)
// and every note still earns in them.
TEST_F(NotesListTest, ABuiltInMonthValuesEveryNoteAndNoneHasMatured) {
  add_note("U1", "25", "67", "1");
  ASSERT_TRUE(run_list({}, "1"));
  EXPECT_EQ(row_text(final_list(), FIRST_ROW),
            "      1 U1              25 Jan 1967    110.77     90.52          earning");
  EXPECT_EQ(row_text(final_list(), COUNT_ROW), "1 note, none left out of the totals.");
  EXPECT_NE(final_list().text_at(1, 1, 80).find("Valued in Nov 1991"), std::string::npos);
}

TEST_F(NotesListTest, AnEmptyRegisterShowsAnEmptyListAndEveryKeyLeavesItSo) {
  std::vector<uint8_t> before = register_bytes();
  ASSERT_TRUE(run_list(DOWN + UP + PAGE_DOWN + END + HOME + ENTER + DELETE + INSERT + text("a") +
                       BACKSPACE + TAB + TAB));
  const ScreenShot& shot = final_list();
  EXPECT_TRUE(page_of(shot).numbers.empty());
  EXPECT_NE(row_text(shot, FIRST_ROW + 7).find("The register holds no notes."), std::string::npos);
  EXPECT_EQ(row_text(shot, TOTALS_ROW), "Totals: face $0.00  value $0.00  interest $0.00");
  EXPECT_EQ(row_text(shot, COUNT_ROW), "0 notes, none left out of the totals.");
  EXPECT_EQ(register_bytes(), before);
}

// Moves at both ends of a list of one note, of one full page and of many
// pages: the numbers on the page and the one chosen after each script.
struct MoveCase {
  int notes;
  const char* what;
  Keys keys;
  long top;     // the number on the first row
  long chosen;  // the number chosen
};

TEST_F(NotesListTest, MovesStopAtBothEnds) {
  const MoveCase cases[] = {
      {1, "start", {}, 1, 1},
      {1, "down and up", DOWN + DOWN + UP, 1, 1},
      {1, "pages", PAGE_DOWN + PAGE_UP + PAGE_DOWN, 1, 1},
      {1, "end", END, 1, 1},
      {16, "start", {}, 1, 1},
      {16, "down past the page", times(20, DOWN), 1, 16},
      {16, "page down", PAGE_DOWN, 1, 16},
      {16, "end then up", END + UP, 1, 15},
      {16, "end then home", END + HOME, 1, 1},
      {40, "start", {}, 1, 1},
      {40, "up at the top", UP + UP, 1, 1},
      {40, "down to the page's end", times(15, DOWN), 1, 16},
      {40, "down past the page's end", times(17, DOWN), 3, 18},
      {40, "page down", PAGE_DOWN, 17, 17},
      {40, "page down twice", PAGE_DOWN + PAGE_DOWN, 25, 33},
      {40, "page down past the end", times(4, PAGE_DOWN), 25, 40},
      {40, "end", END, 25, 40},
      {40, "down at the end", END + DOWN + DOWN, 25, 40},
      {40, "end, page up", END + PAGE_UP, 9, 24},
      {40, "end, pages up past the start", END + times(4, PAGE_UP), 1, 1},
      {40, "end, up past the page's start", END + times(16, UP), 24, 24},
      {40, "home", END + HOME, 1, 1},
  };
  int registered = 0;
  for (const MoveCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.notes) + " notes, " + c.what);
    if (c.notes != registered) {
      register_files.~InMemoryRegister();
      new (&register_files) InMemoryRegister();
      open_note_files();
      add_numbered_notes(c.notes);
      registered = c.notes;
    }
    ASSERT_TRUE(run_list(c.keys));
    Page page = page_of(final_list());
    size_t rows = static_cast<size_t>(std::min<long>(PAGE_ROWS, c.notes));
    ASSERT_EQ(page.numbers.size(), rows);
    for (size_t i = 0; i < rows; ++i) {
      long number = c.top + static_cast<long>(i);
      EXPECT_EQ(page.numbers[i], number);
      char serial[24];
      std::snprintf(serial, sizeof serial, "S%02ld", number);
      EXPECT_EQ(page.serials[i], serial);
    }
    ASSERT_GE(page.chosen, 0);
    EXPECT_EQ(page.numbers[static_cast<size_t>(page.chosen)], c.chosen);
  }
}

// Typed characters find the first note from them on in serial order, shown
// as typed; Backspace takes one back and a move key clears them.
struct FindCase {
  const char* what;
  Keys keys;
  const char* chosen;
  const char* status;  // the status row
};

TEST_F(NotesListTest, TypingASerialFindsTheFirstNoteFromItOn) {
  const char* serials[] = {"A10", "A20", "B15", "B16", "C1"};
  for (const char* serial : serials) add_note(serial, "50", "68", "3");
  for (int i = 0; i < 40; ++i) {
    char serial[8];
    std::snprintf(serial, sizeof serial, "D%d", (10 + i) % 100);
    add_note(serial, "25", "70", "1");
  }
  const FindCase cases[] = {
      {"found", text("b"), "B15", "Find serial: b"},
      {"found by more", text("a2"), "A20", "Find serial: a2"},
      {"not found", text("a3"), "B15",
       "Find serial: a3  no serial begins so; the next one is shown"},
      {"past the last", text("z"), "D49",
       "Find serial: z  no serial from there on; the last one is shown"},
      {"taken back", text("a3") + BACKSPACE, "A10", "Find serial: a"},
      {"taken back to nothing", text("b") + BACKSPACE, "B15",
       "B15: Reaches final maturity in Mar 1998."},
      {"cleared by a move", text("b") + DOWN, "B16", "B16: Reaches final maturity in Mar 1998."},
      {"in the other order", TAB + text("b1"), "B15", "Find serial: b1"},
  };
  for (const FindCase& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_TRUE(run_list(c.keys));
    EXPECT_EQ(page_of(final_list()).chosen_serial(), c.chosen);
    EXPECT_EQ(row_text(final_list(), STATUS_ROW), c.status);
  }
  // A note found far down the list stands on the first row.
  ASSERT_TRUE(run_list(text("d2")));
  Page page = page_of(final_list());
  EXPECT_EQ(page.chosen, 0);
  EXPECT_EQ(page.numbers[0], 16) << "D20 is the 16th note by serial";
  // Past the last, the last note on the last page's last row.
  ASSERT_TRUE(run_list(text("zz")));
  page = page_of(final_list());
  EXPECT_EQ(page.numbers.back(), 45);
  EXPECT_EQ(page.chosen, PAGE_ROWS - 1);
}

// The order by issue date is the all-notes report's; the key that cannot
// begin a serial switches between the two and the chosen note stays chosen.
TEST_F(NotesListTest, TabAndFunctionKeysSwitchToTheReportsOrderAndBack) {
  add_note("N4", "25", "68", "1");
  add_note("B2", "50", "69", "5");
  add_note("N1", "25", "67", "10");
  add_note("C3", "50", "69", "5");
  add_note("N3", "25", "67", "12");
  add_note("A1", "50", "69", "5");
  add_note("N2", "25", "67", "11");
  ASSERT_TRUE(run_keys("B1P  ", reports_menu));
  std::string printed = fake.printer_bytes;

  ASSERT_TRUE(run_list(TAB));
  Page by_date = page_of(final_list());
  EXPECT_EQ(by_date.serials, (std::vector<std::string>{"N1", "N2", "N3", "N4", "C3", "B2", "A1"}));
  EXPECT_EQ(by_date.numbers, (std::vector<long>{1, 2, 3, 4, 5, 6, 7}));
  for (size_t i = 0; i < by_date.serials.size(); ++i)
    EXPECT_LT(printed.find("     " + by_date.serials[i] + " "),
              i + 1 < by_date.serials.size() ? printed.find("     " + by_date.serials[i + 1] + " ")
                                             : std::string::npos)
        << "the report's order";
  EXPECT_NE(final_list().text_at(1, 1, 80).find(" All Notes by Issue Date, Valued in Nov 1991 "),
            std::string::npos);
  EXPECT_EQ(by_date.chosen_serial(), "A1") << "the note chosen by serial stays chosen";

  ASSERT_TRUE(run_list(DOWN + DOWN + F1));
  EXPECT_EQ(page_of(final_list()).chosen_serial(), "C3") << "the third by serial";
  ASSERT_TRUE(run_list(TAB + HOME + DOWN + TAB));
  Page back = page_of(final_list());
  EXPECT_EQ(back.serials, (std::vector<std::string>{"A1", "B2", "C3", "N1", "N2", "N3", "N4"}));
  EXPECT_EQ(back.chosen_serial(), "N2");
  EXPECT_NE(final_list().text_at(1, 1, 80).find(" All Notes by Serial, "), std::string::npos);
}

// A work file that cannot be made keeps the list in serial order and says
// why; nothing of the register changes.
TEST_F(NotesListTest, WithoutItsWorkFilesTheListStaysInSerialOrder) {
  add_numbered_notes(3);
  register_files.files.put_unopenable("nsort.dat");
  std::vector<uint8_t> before = register_bytes();
  ASSERT_TRUE(run_list(DOWN + TAB));
  EXPECT_NE(final_list().text_at(1, 1, 80).find(" All Notes by Serial, "), std::string::npos);
  EXPECT_EQ(row_text(final_list(), STATUS_ROW), "Unable to open sort file");
  EXPECT_EQ(page_of(final_list()).chosen_serial(), "S02");
  EXPECT_EQ(register_bytes(), before);
}

// Enter shows the note as the single-note report shows it, cell for cell,
// in either order, and the list comes back as it was.
TEST_F(NotesListTest, EnterShowsTheNoteAsTheSingleNoteReportDoes) {
  add_note("Q1", "10000", "67", "10");
  add_note("R2", "25", "70", "6");
  ASSERT_TRUE(
      run_keys("A7"
               "12/2020\r"
               "r2\rS ",
               reports_menu));
  ScreenShot report = last_wait();
  for (const Keys& keys : {DOWN + ENTER, TAB + END + ENTER}) {
    ASSERT_TRUE(run_list(keys + Keys{' '},
                         "7"
                         "12/2020\r"));
    ASSERT_GE(fake.key_waits.size(), 2u);
    const ScreenShot& shown = fake.key_waits[fake.key_waits.size() - 2];
    EXPECT_EQ(screen_picture(shown, 1, 1, 25, 80), screen_picture(report, 1, 1, 25, 80));
    EXPECT_EQ(shown.cells, report.cells) << "the colours too";
    EXPECT_EQ(page_of(final_list()).chosen_serial(), "R2");
    EXPECT_EQ(final_list().text_at(25, 1, 21), "Type a serial to find") << "the list's screen";
  }
}

// Del asks, naming the note; only Y deletes it, through the register's
// commit, and the list then shows the register as it is, in either order.
TEST_F(NotesListTest, DelDeletesTheChosenNoteOnlyOnYes) {
  add_note("A1", "100", "68", "2");
  add_note("B2", "25", "67", "10");
  add_note("C3", "50", "69", "7");
  std::vector<uint8_t> data_before = register_files.files.file_bytes(NOTE_DATA_FILE);
  std::vector<uint8_t> before = register_bytes();
  for (const Keys& answer : {text("n"), ESCAPE, DOWN, ENTER}) {
    ASSERT_TRUE(run_list(DOWN + DELETE + answer));
    EXPECT_EQ(register_bytes(), before);
  }
  ASSERT_TRUE(run_list(DOWN + DELETE + text("n")));
  EXPECT_EQ(row_text(final_list(), STATUS_ROW), "Note B2 kept.");
  const ScreenShot& asked = fake.key_waits[fake.key_waits.size() - 2];
  EXPECT_NE(asked.text_at(10, 15, 50).find("Delete note B2?"), std::string::npos)
      << screen_picture(asked, 8, 14, 8, 52);
  EXPECT_NE(asked.text_at(11, 15, 50).find("$25 note of Oct 1967"), std::string::npos);
  EXPECT_NE(asked.text_at(13, 15, 50).find("Y deletes it, any other key keeps it."),
            std::string::npos);

  ASSERT_TRUE(run_list(DOWN + DELETE + text("y")));
  Page page = page_of(final_list());
  EXPECT_EQ(page.serials, (std::vector<std::string>{"A1", "C3"}));
  EXPECT_EQ(page.chosen_serial(), "C3") << "the next note takes the deleted one's place";
  EXPECT_EQ(row_text(final_list(), STATUS_ROW), "Note B2 deleted.");
  EXPECT_EQ(row_text(final_list(), COUNT_ROW), "2 notes, none left out of the totals.");
  IndexEntry gone;
  std::snprintf(gone.key, sizeof gone.key, "B2");
  EXPECT_FALSE(register_find(gone));
  EXPECT_EQ(register_files.files.file_bytes(NOTE_DATA_FILE), data_before)
      << "a deletion leaves notes.dat as it was";

  // In the order by issue date: the last note deleted, the one before it
  // chosen, and the same order by serial after.
  ASSERT_TRUE(run_list(TAB + END + DELETE + text("Y") + TAB));
  EXPECT_EQ(page_of(final_list()).serials, (std::vector<std::string>{"A1"}));
  ASSERT_TRUE(run_list(END + DELETE + text("y")));
  EXPECT_TRUE(page_of(final_list()).numbers.empty());
  EXPECT_EQ(index_check(NOTE_INDEX_FILE), std::vector<std::string>{});
}

// Ins opens the entry menu's update dialog for the chosen note; a confirmed
// update appends the changed note, the list shows it, and a refusal at
// either question changes nothing.
TEST_F(NotesListTest, InsUpdatesTheChosenNoteThroughTheUpdateDialog) {
  add_note("A1", "100", "68", "2");
  add_note("B2", "25", "67", "10");
  std::vector<uint8_t> before = register_bytes();
  // Refused at "Is this the record?", and at Check Data.
  for (const Keys& refusal : {text("n "), text("y941n ")}) {
    ASSERT_TRUE(run_list(DOWN + INSERT + refusal));
    EXPECT_EQ(register_bytes(), before);
    EXPECT_EQ(row_text(final_list(), STATUS_ROW), "Note B2 not changed.");
  }
  // The dialog is the one the entry menu opens for the note.
  fake.key_waits.clear();
  fake.push_text("UB2\rn ");
  run_note_entry_menu_until_escape();
  ScreenShot from_menu = find_update_note(fake.key_waits);
  ASSERT_TRUE(run_list(DOWN + INSERT + text("n ")));
  ScreenShot from_list = find_update_note(fake.key_waits);
  EXPECT_EQ(screen_picture(from_list, 5, 14, 15, 45), screen_picture(from_menu, 5, 14, 15, 45));

  size_t data_size = register_files.files.file_size(NOTE_DATA_FILE);
  ASSERT_TRUE(run_list(DOWN + INSERT + text("y") + text("411y ")));
  EXPECT_EQ(register_files.files.file_size(NOTE_DATA_FILE), data_size + NOTE_RECORD_SIZE);
  const ScreenShot& shot = final_list();
  EXPECT_EQ(row_text(shot, FIRST_ROW + 1),
            "      2 B2             100 Jan 1967    443.08    362.08          earning");
  EXPECT_EQ(page_of(shot).chosen_serial(), "B2");
  EXPECT_EQ(row_text(shot, STATUS_ROW), "Note B2 updated.");
  EXPECT_EQ(row_text(shot, COUNT_ROW), "2 notes, none left out of the totals.");

  // In the order by issue date the changed note moves to its new month and
  // stays chosen.
  ASSERT_TRUE(run_list(TAB + HOME + INSERT + text("y") + text("14Cy ")));
  Page page = page_of(final_list());
  EXPECT_EQ(page.serials, (std::vector<std::string>{"A1", "B2"}));
  EXPECT_EQ(page.chosen_serial(), "B2");
  EXPECT_NE(row_text(final_list(), FIRST_ROW + 1).find("Dec 1970"), std::string::npos);
}

}  // namespace
