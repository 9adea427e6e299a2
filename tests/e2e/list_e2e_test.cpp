// The list of all notes in the real program, in tmux: reached from the
// Reports menu's C, moved through with every key it takes, searched by
// typed serial, switched between its orders, and used to report, delete
// and update notes; then the register read back and `savnotes --check`
// run on it.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "e2e_checks.h"
#include "register_files.h"
#include "tmux_session.h"

namespace {

// The list's window is rows 1 to 23; its notes stand on rows 3 to 18.
constexpr int FIRST_ROW = 3;
// The rule across the window is on row 19, so these three rows lie between it and the bottom edge
// on row 23.
constexpr int TOTALS_ROW = 20;
constexpr int COUNT_ROW = 21;
constexpr int STATUS_ROW = 22;
// Terminal colour numbers, compared with a cell's background. The chosen note's row is grey and
// the other notes' rows are blue.
constexpr int GREY = 7;
constexpr int BLUE = 4;

// Asks for the title and the column heads together. The order is part of the title, so the same
// check tells when a switch between "Serial" and "Issue Date" has reached the screen.
bool list_shown(const PaneCapture& pane, const std::string& order) {
  return pane.row_text(1).find(" All Notes by " + order + ", Valued in ") != std::string::npos &&
         pane.row_text(2).find("No. Serial") != std::string::npos;
}

// The number and serial on a row of the list, as "12 S12".
std::string row_note(const PaneCapture& pane, int row) {
  // The number is right-aligned in columns 2 to 8 and the serial left-aligned in 10 to 21, so
  // blanks are cut from the front of one and the end of the other. On a blank row both become
  // empty and the result is a single space.
  std::string number = pane.text(row, 2, 7);
  std::string serial = pane.text(row, 10, 12);
  number.erase(0, number.find_first_not_of(' '));
  serial.erase(serial.find_last_not_of(' ') + 1);
  return number + " " + serial;
}

// The row in the chosen colours, 0 for none.
int chosen_row(const PaneCapture& pane) {
  // Looks at the background of the serial's first column on each of the 16 note rows. Screen rows
  // count from 1, so 0 is free to mean that none is chosen.
  for (int row = FIRST_ROW; row < FIRST_ROW + 16; ++row)
    if (pane.at(row, 10).bg == GREY) return row;
  return 0;
}

// The test for 0 comes first so that no text is read from a row that does not exist.
bool chosen_is(const PaneCapture& pane, const std::string& note) {
  int row = chosen_row(pane);
  return row != 0 && row_note(pane, row) == note;
}

// The double frame of rows 1 to 23 with its title, the rule across it
// above the totals, and the black shadow right of it and below.
void expect_list_frame(const PaneCapture& pane) {
  constexpr int BLACK = 0;
  EXPECT_EQ(pane.text(1, 1, 18), "╔═════════════════") << pane.dump();
  EXPECT_EQ(pane.text(1, 60, 19), "══════════════════╗");
  EXPECT_EQ(
      pane.text(23, 1, 78), "╚" + [] {
        // The line character takes several bytes in UTF-8, so the string constructor that repeats
        // one char cannot build this. 76 of them and two corners fill columns 1 to 78.
        std::string line;
        for (int i = 0; i < 76; ++i) line += "═";
        return line;
      }() + "╝");
  for (int row = 2; row <= 22; ++row) {
    // On row 19 the side pieces join the rule; on the others they are plain double lines.
    std::string sides = row == 19 ? "╟╢" : "║║";
    EXPECT_EQ(pane.at(row, 1).glyph + pane.at(row, 78).glyph, sides) << "row " << row;
  }
  for (int row = 2; row <= 24; ++row) {
    EXPECT_EQ(pane.at(row, 79).bg, BLACK) << "row " << row;
    EXPECT_EQ(pane.at(row, 80).bg, BLACK) << "row " << row;
  }
  // The shadow is shifted two columns right and one row down, so on row 24 it starts at column 3.
  // The cells checked next, just outside its ends, must keep the background's grey.
  for (int col = 3; col <= 80; ++col) EXPECT_EQ(pane.at(24, col).bg, BLACK) << "column " << col;
  EXPECT_EQ(pane.at(1, 79).bg, GREY);
  EXPECT_EQ(pane.at(24, 2).bg, GREY);
  EXPECT_EQ(pane.at(25, 1).bg, GREY) << "the keys' row below the shadow";
}

// Pads to two digits so that sorting as text gives the order of the numbers: S02 comes before S10,
// which S2 would not.
std::string serial_of(int n) {
  char serial[16];
  std::snprintf(serial, sizeof serial, "S%02d", n);
  return serial;
}

TEST(ListEndToEnd, EveryKeyOfTheListAndTheRegisterAfter) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = [](const std::string& dir) {
    std::vector<NoteFields> notes;
    // The year and month both follow from n. S12, S24 and S36 all fall in January 1967, since 12,
    // 24 and 36 divide by both 4 and 12; the check of the issue date order rests on this.
    for (int n = 1; n <= 40; ++n)
      notes.push_back({serial_of(n), "25", std::to_string(67 + n % 4), std::to_string(1 + n % 12)});
    write_register(dir, notes);
  };
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  session.send_keys({"r"});
  ASSERT_SCREEN(session, pane, pane.has_text(11, 18, "C  (List of all notes)"), "reports menu");
  EXPECT_TRUE(pane.has_text(13, 18, "ESC  (Quit)"));
  session.send_keys({"c"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, " 1.  Nov 1991"), "redemption months");
  session.send_keys({"1"});
  ASSERT_SCREEN(session, pane, list_shown(pane, "Serial") && chosen_is(pane, "1 S01"), "the list");
  ASSERT_NO_FATAL_FAILURE(expect_list_frame(pane));
  EXPECT_EQ(pane.at(FIRST_ROW + 1, 10).bg, BLUE);
  EXPECT_EQ(row_note(pane, FIRST_ROW + 15), "16 S16");
  // The text is 38 characters long, so 38 spaces fill the 76 columns between the two sides.
  EXPECT_EQ(pane.row_text(COUNT_ROW),
            "║40 notes, none left out of the totals." + std::string(38, ' ') + "║")
      << pane.dump();
  // 40 notes of $25 make the $1000.00.
  EXPECT_NE(pane.row_text(TOTALS_ROW).find("Totals: face $1000.00  value $"), std::string::npos);
  EXPECT_NE(pane.row_text(25).find("Type a serial to find"), std::string::npos);

  // Moves at both ends and by pages.
  session.send_keys({"Up"});
  // This holds before the key is handled too. The Down that follows proves the point: it reaches
  // S02 only if Up left S01 chosen.
  ASSERT_SCREEN(session, pane, chosen_is(pane, "1 S01"), "still the first after Up");
  session.send_keys({"Down"});
  ASSERT_SCREEN(session, pane, chosen_is(pane, "2 S02"), "the second after Down");
  session.send_keys({"NPage"});
  // A page is 16 notes: the chosen one goes from 2 to 18 and the top from 1 to 17, so the chosen
  // row stays where it was on the screen.
  ASSERT_SCREEN(session, pane, chosen_is(pane, "18 S18") && row_note(pane, FIRST_ROW) == "17 S17",
                "the next page");
  session.send_keys({"End"});
  // The last page is a full one: with 40 notes and 16 rows the top is 25.
  ASSERT_SCREEN(session, pane, chosen_is(pane, "40 S40") && row_note(pane, FIRST_ROW) == "25 S25",
                "the last page");
  session.send_keys({"Down"});
  ASSERT_SCREEN(session, pane, chosen_is(pane, "40 S40"), "still the last after Down");
  session.send_keys({"PPage"});
  ASSERT_SCREEN(session, pane, chosen_is(pane, "24 S24"), "a page up");
  session.send_keys({"Home"});
  ASSERT_SCREEN(session, pane, chosen_is(pane, "1 S01"), "the first again");

  // Typed serials, shown as typed.
  session.send_keys({"s3"});
  // The search ignores case and takes the first serial not below the typed text: S29 sorts before
  // S3 and S30 after it.
  ASSERT_SCREEN(session, pane,
                chosen_is(pane, "30 S30") && pane.has_text(STATUS_ROW, 2, "Find serial: s3"),
                "the first serial from S3 on");
  session.send_keys({"BSpace"});
  ASSERT_SCREEN(session, pane, pane.has_text(STATUS_ROW, 2, "Find serial: s "), "one taken back");
  session.send_keys({"9"});
  // Nothing sorts at or after S9, so the choice falls on the last note and the status row says so.
  ASSERT_SCREEN(
      session, pane,
      chosen_is(pane, "40 S40") &&
          pane.has_text(STATUS_ROW, 2, "Find serial: s9  no serial from there on; the last one is"),
      "past the last");
  session.send_keys({"Home"});
  ASSERT_SCREEN(session, pane,
                chosen_is(pane, "1 S01") && pane.has_text(STATUS_ROW, 2, "S01: Reaches final"),
                "a move clears the search");

  // The other order and back.
  session.send_keys({"Tab"});
  ASSERT_SCREEN(session, pane, list_shown(pane, "Issue Date"), "the order by issue date");
  int chosen = chosen_row(pane);
  ASSERT_NE(chosen, 0) << pane.dump();
  // Only the serial is compared, because the note's number is its place in the current order and
  // changes with it.
  EXPECT_EQ(pane.text(chosen, 10, 3), "S01") << "the chosen note stays chosen";
  session.send_keys({"Home"});
  // Of the three notes of that month, S12, S24 and S36, the highest serial leads.
  ASSERT_SCREEN(session, pane, chosen_is(pane, "1 S36"),
                "January 1967's notes first, newest serial first");
  session.send_keys({"F2"});
  // F2 switches the order just as Tab does, and S36 stays chosen while its number goes from 1 back
  // to 36.
  ASSERT_SCREEN(session, pane, list_shown(pane, "Serial") && chosen_is(pane, "36 S36"),
                "back by serial");

  // Enter: the note as the single-note report shows it.
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane,
                pane.has_text(2, 10, " Serial     Face    Year   Month   Current   Interest") &&
                    pane.has_text(6, 8, "S36           25      1967    JAN    110.77    90.52"),
                "the note's report");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, list_shown(pane, "Serial") && chosen_is(pane, "36 S36"),
                "the list again");

  // Del: N keeps the note, Y deletes it.
  std::string data_before = session.dir().read("notes.dat");
  session.send_keys({"DC"});
  ASSERT_SCREEN(session, pane, pane.row_text(10).find("Delete note S36?") != std::string::npos,
                "the question");
  session.send_keys({"n"});
  ASSERT_SCREEN(session, pane, pane.has_text(STATUS_ROW, 2, "Note S36 kept."), "kept");
  session.send_keys({"DC"});
  ASSERT_SCREEN(session, pane, pane.row_text(10).find("Delete note S36?") != std::string::npos,
                "the question again");
  session.send_keys({"y"});
  // S37 moves up into number 36 and becomes the chosen note, which is why the update below applies
  // to it without a move.
  ASSERT_SCREEN(session, pane,
                pane.has_text(STATUS_ROW, 2, "Note S36 deleted.") && chosen_is(pane, "36 S37") &&
                    pane.has_text(COUNT_ROW, 2, "39 notes"),
                "deleted, the next note in its place");

  // Ins: the update dialog for the chosen note, to $100 of January 1967.
  session.send_keys({"IC"});
  ASSERT_SCREEN(session, pane, pane.row_text(7).find("1. Serial Number= S37") != std::string::npos,
                "the update dialog");
  // Y keeps the serial shown and goes on to the face values; the lists then take 4 for $100, 1 for
  // 1967 and 1 for January.
  session.send_keys({"y"});
  ASSERT_SCREEN(session, pane, pane.row_text(8).find("1)  $25") != std::string::npos,
                "face values");
  session.send_keys({"4"});
  ASSERT_SCREEN(session, pane, pane.row_text(10).find("1)  1967") != std::string::npos,
                "issue years");
  session.send_keys({"1"});
  ASSERT_SCREEN(session, pane, pane.row_text(12).find("1)  January") != std::string::npos,
                "issue months");
  session.send_keys({"1"});
  ASSERT_SCREEN(session, pane, pane.row_text(21).find("Is this record O.K.?") != std::string::npos,
                "check data");
  session.send_keys({"y"});
  ASSERT_SCREEN(session, pane, pane.row_text(23).find("Record added to File!") != std::string::npos,
                "added");
  session.send_keys({"Enter"});
  // S37 now has S36's issue month at four times its face value, so its figures are four times
  // those in the report above: 4 x 110.77 = 443.08 and 4 x 90.52 = 362.08.
  ASSERT_SCREEN(session, pane,
                pane.has_text(STATUS_ROW, 2, "Note S37 updated.") &&
                    pane.has_text(chosen_row(pane), 2,
                                  "     36 S37            100 Jan 1967    443.08    362.08"),
                "the updated note");

  session.send_keys({"Escape"});
  // Escape leads straight to the main menu, not to the Reports menu the list was opened from.
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0") << session.stderr_text();

  // The register: S36 gone, S37 in a record of its own at the end.
  std::string data = session.dir().read("notes.dat");
  // One record longer, although a note was deleted as well: deleting does not shorten notes.dat,
  // and the update appends a record instead of writing over the old one.
  ASSERT_EQ(data.size(), data_before.size() + RECORD_SIZE);
  EXPECT_EQ(record_at(data, 40 * RECORD_SIZE), (NoteFields{"S37", "100", "67", "1"}));
  IndexReadBack index = read_index(session.dir().file("notes.idx"));
  EXPECT_TRUE(index.problems.empty());
  // 40 notes less the deleted one. The update must move S37's entry to the new record and not add
  // a second, which would make 40 again.
  ASSERT_EQ(index.entries.size(), 39u);
  for (const IndexItem& item : index.entries) {
    EXPECT_NE(item.key, "S36");
    if (item.key == "S37") {
      EXPECT_EQ(item.rec_pos, 40 * RECORD_SIZE);
    }
  }
  // Run only after the full-screen copy has ended, since a copy that is still open holds the
  // register.
  ProcessResult check = run_program({savnotes_binary(), "--check"}, session.dir().path(), false);
  EXPECT_EQ(check.status, 0) << check.out << check.err;
  EXPECT_NE(check.out.find("notes registered: 39\n"), std::string::npos) << check.out;
  EXPECT_NE(check.out.find("the register is sound\n"), std::string::npos) << check.out;
}

TEST(ListEndToEnd, AnEmptyRegisterListsNoNotes) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "c", "6"));
  ASSERT_SCREEN(session, pane, list_shown(pane, "Serial"), "the list");
  EXPECT_NE(pane.row_text(FIRST_ROW + 7).find("The register holds no notes."), std::string::npos);
  EXPECT_TRUE(pane.has_text(COUNT_ROW, 2, "0 notes, none left out of the totals."));
  // With no note to act on, Enter, Del, Ins and End must neither open a dialog nor end the
  // program. Tab is sent last because its effect shows: once the title changes, the keys before it
  // have been handled.
  session.send_keys({"Enter", "DC", "IC", "End", "Tab"});
  ASSERT_SCREEN(session, pane, list_shown(pane, "Issue Date"), "the other order, still empty");
  EXPECT_NE(pane.row_text(FIRST_ROW + 7).find("The register holds no notes."), std::string::npos);
  session.send_keys({"Escape"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  ASSERT_EQ(session.wait_for_exit(), "EXIT=0");
  EXPECT_EQ(session.dir().read("notes.dat"), "");
}

}  // namespace
