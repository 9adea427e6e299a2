// The reports in the real program: two notes entered through the entry
// dialogs, the all-notes report on the screen and on paper, and the
// single-note report on paper, compared cell by cell and byte for byte;
// another month by key 7, and this month by key 8 with each note's
// standing and the notice after printing.
#include <gtest/gtest.h>

#include <ctime>
#include <string>

#include "e2e_checks.h"
#include "register_files.h"
#include "tmux_session.h"

namespace {

// Gives the ten lines, blank ones included, that open each printed report, up to and including the
// dashes. The month is fixed as Nov 1991, so the text fits only the reports asked for with month
// key 1.
std::string heading() {
  return "\n\n                       Savings Note Interest Earned Report\n\n"
         "                         For the Period Ending Nov 1991 "
         "\n\n\n     Serial        Face     Year    Month    Current   Interest    Percent\n"
         "     Number        Value    Purch   Purch    Value     Earned      Earned\n"
         "     -----------   ------   -----   -----    --------  --------    -------\n";
}

const std::string LINE_A1 =
    "     A1            $100     1967     JAN     443.08    362.08      447.01\n";
const std::string LINE_B2 =
    "     B2            $25      1970     JUN     86.21     65.96       325.73\n";

// Whether the text stands anywhere on the screen (the entry dialogs are
// another part's to place).
bool shows(const PaneCapture& pane, const std::string& text) {
  for (int row = 1; row <= 25; ++row)
    if (pane.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

// Serial, then face value, year and month by their choice keys, confirmed.
void enter_note(TmuxSession& session, PaneCapture& pane, const std::string& serial,
                const std::string& face, const std::string& year, const std::string& month) {
  // Each step waits for its own screen before the next key goes out, so a key cannot land in the
  // wrong window. The serial needs Enter to end it, while the choice keys act at once. The last
  // Enter leaves the message, and the dialog then asks for another serial, which is why calls can
  // follow one another directly.
  ASSERT_SCREEN(session, pane, shows(pane, "Enter Note Serial Number:"), "serial prompt");
  session.send_keys({serial, "Enter"});
  ASSERT_SCREEN(session, pane, shows(pane, "1)  $25"), "face values");
  session.send_keys({face});
  ASSERT_SCREEN(session, pane, shows(pane, "1)  1967"), "issue years");
  session.send_keys({year});
  ASSERT_SCREEN(session, pane, shows(pane, "1)  January"), "issue months");
  session.send_keys({month});
  ASSERT_SCREEN(session, pane, shows(pane, "Is this record O.K.?"), "check data");
  session.send_keys({"y"});
  ASSERT_SCREEN(session, pane, shows(pane, "Record added to File!"), "record added");
  session.send_keys({"Enter"});
}

TEST(ReportsEndToEnd, BothReportsOnTheScreenAndOnPaper) {
  SKIP_WITHOUT_TMUX();
  TmuxSession session;
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  session.send_keys({"s"});
  ASSERT_SCREEN(session, pane, shows(pane, "E  (Enter Note Information)"), "entry menu");
  session.send_keys({"e"});
  // The arguments after the serial are choice keys, not values: 1, 4, 6 pick $25, 1970 and June,
  // and 4, 1, 1 pick $100, 1967 and January. The serial is typed in lower case and comes out as B2
  // in the reports. The later issue goes in first, so that the report has to put the two in order.
  enter_note(session, pane, "b2", "1", "4", "6");
  enter_note(session, pane, "A1", "4", "1", "1");
  ASSERT_SCREEN(session, pane, shows(pane, "Enter Note Serial Number:"), "serial prompt");
  // Enter with no serial typed is the way out of the entry loop and back to the entry menu.
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, shows(pane, "E  (Enter Note Information)"), "entry menu");
  session.send_keys({"Escape"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");

  // All notes on the screen.
  session.send_keys({"r"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate interest on single note)"),
                "reports menu");
  session.send_keys({"b"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, " 1.  Nov 1991"), "redemption months");
  session.send_keys({"1"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen or printer? (S,P)"),
                "output prompt");
  session.send_keys({"s"});
  // The wait is for the totals row alone. The checks after it read the same capture without
  // waiting again, so the note rows must be on the screen by the time the totals are.
  ASSERT_SCREEN(session, pane, pane.has_text(22, 21, "$125.00"), "the totals");
  EXPECT_TRUE(
      pane.has_text(2, 10, " Serial     Face    Year   Month   Current   Interest  Percent"));
  // The frame spans columns 6 to 73, so the line number stands outside it on both sides, in
  // columns 1 to 4 and again from column 74.
  EXPECT_TRUE(pane.has_text(5, 1, "   1"));
  EXPECT_TRUE(
      pane.has_text(5, 8, "A1            100     1967    JAN    443.08    362.08    447.01"))
      << pane.dump();
  EXPECT_TRUE(pane.has_text(5, 74, "   1"));
  EXPECT_TRUE(pane.has_text(6, 1, "   2"));
  EXPECT_TRUE(
      pane.has_text(6, 8, "B2            25      1970    JUN    86.21     65.96     325.73"))
      << pane.dump();
  // The totals are sums, 443.08 + 86.21 and 362.08 + 65.96, but the percentage is not: it is the
  // total interest over the total cost, 428.04 / 101.25, which gives 422.76.
  EXPECT_TRUE(pane.has_text(22, 44, "$529.29"));
  EXPECT_TRUE(pane.has_text(22, 54, "$428.04"));
  EXPECT_TRUE(pane.has_text(22, 65, "422.76"));
  // The frame covers rows 4 to 21, which puts the totals just below it. No gap is given for the
  // top border, unlike in the key 8 test, where the month stands in it.
  expect_frame(pane, 4, 6, 18, 68);
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");

  // All notes on paper, then one note on paper.
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "1"));
  ASSERT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "a", "1"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Enter Note Serial Number:"), "serial prompt");
  session.send_keys({"b2", "Enter"});
  ASSERT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
  session.send_keys({"Escape"});
  // The exit is waited for before printer.txt is read, so that the comparison sees all that the
  // program wrote.
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");

  // The carriage return stands once, at the start of the file, and not before the second report.
  // Each report fills 66 lines: here 10 of heading, 2 notes, the rule, a blank line and the totals
  // make 15, and 51 newlines follow. The single report has neither rule nor totals, so 10 + 1 + 55
  // gives the same length.
  std::string all_notes = "\r";
  all_notes +=
      heading() + LINE_A1 + LINE_B2 +
      "    --------------------------------------------------------------------\n"
      "\n                   $125.00                  $529.29   $428.04      422.76    \n " +
      std::string(51, '\n');
  std::string single = heading() + LINE_B2 + std::string(55, '\n');
  EXPECT_EQ(session.dir().read("printer.txt"), all_notes + single);
  EXPECT_TRUE(session.dir().exists("nsort.dat"));
  EXPECT_TRUE(session.dir().exists("nsort.idx"));
}

// Key 7 at the redemption month window: a text that is no month is told
// and asked again, then a month after 2000 gives both reports for it.
TEST(ReportsEndToEnd, AnotherMonthByKeySeven) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = [](const std::string& dir) {
    // The fields here are the stored values, not choice keys: serial, face value, two-digit year
    // and month, so Q1 is a $100 note of October 1967.
    write_register(dir, {{"Q1", "100", "67", "10"}, {"W2", "25", "70", "6"}});
  };
  TmuxSession session(options);
  PaneCapture pane;
  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "a", "7"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Month and year (e.g. 12/2026):"),
                "the month dialog");
  session.send_keys({"13/2020", "Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(9, 16, "Not a month: 12/2026, 2026-12 or 12/26."),
                "the refusal");
  // Nothing is erased before the second try, so the refused text must be gone from the field for
  // this one to be accepted.
  session.send_keys({"12/2020", "Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Enter Note Serial Number:"), "serial prompt");
  session.send_keys({"q1", "Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"s"});
  ASSERT_SCREEN(
      session, pane,
      pane.has_text(6, 8, "Q1            100     1967    OCT    616.20    535.20    660.74"),
      "the note's line");
  // Final maturity comes 30 years after issue: October 1967 gives October 1997, well before the
  // month asked for.
  EXPECT_TRUE(pane.has_text(8, 8, "Reached final maturity in Oct 1997; earns no more interest."))
      << pane.dump();
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");

  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "7"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Month and year"), "the month dialog");
  session.send_keys({"12/2020", "Enter"});
  ASSERT_NO_FATAL_FAILURE(print_from_output_prompt(session, pane));
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");

  // This local string hides the function of the same name, whose text is bound to Nov 1991. Only
  // the month differs.
  std::string heading =
      "\n\n                       Savings Note Interest Earned Report\n\n"
      "                         For the Period Ending Dec 2020 "
      "\n\n\n     Serial        Face     Year    Month    Current   Interest    "
      "Percent\n"
      "     Number        Value    Purch   Purch    Value     Earned      Earned\n"
      "     -----------   ------   -----   -----    --------  --------    -------\n";
  // The first report went to the screen, so the file holds this one alone. The maturity line under
  // the totals takes one line more than in the first test, hence 50 newlines instead of 51 to
  // reach 66 lines.
  EXPECT_EQ(session.dir().read("printer.txt"),
            "\r" + heading +
                "   * Q1            $100     1967     OCT     616.20    535.20      660.74\n"
                "   * W2            $25      1970     JUN     138.70    118.45      584.94\n"
                "    --------------------------------------------------------------------\n"
                "\n                   $125.00                  $754.90   $653.65      645.58    \n"
                "     * has reached final maturity and earns no more interest\n " +
                std::string(50, '\n'));
}

// Key 8 takes this month by the clock. The all-notes report names it on
// its frame, marks the notes that have matured, says why the unsold note
// is not valued and what the totals leave out; printing it is told with
// the place of printer.txt; the month dialog takes 2020-12 too.
TEST(ReportsEndToEnd, ThisMonthByKeyEightWithEachNotesStanding) {
  SKIP_WITHOUT_TMUX();
  SessionOptions options;
  options.prepare = [](const std::string& dir) {
    write_register(dir,
                   {{"Q1", "100", "67", "10"}, {"W2", "25", "70", "6"}, {"U1", "25", "67", "1"}});
  };
  TmuxSession session(options);
  PaneCapture pane;
  std::time_t now = std::time(nullptr);
  std::tm local{};
  ASSERT_NE(localtime_r(&now, &local), nullptr);
  char this_month[16];
  // Gives the abbreviated month and the year, in the form of "Dec 2020", which the menu, the frame
  // and the printed heading are all searched for below.
  std::strftime(this_month, sizeof this_month, "%b %Y", &local);

  ASSERT_NO_FATAL_FAILURE(start_at_main_menu(session, pane));
  session.send_keys({"r"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 18, "A  (Calculate"), "reports menu");
  session.send_keys({"b"});
  // The choices stand one to a row from key 1 on row 7, so key 8 is on row 14.
  ASSERT_SCREEN(session, pane, pane.has_text(14, 16, std::string(" 8.  This month, ") + this_month),
                "key 8 with this month");
  expect_frame(pane, 5, 14, 12, 52, {{27, 51}});
  session.send_keys({"8"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"s"});
  // $125.00 is Q1 and W2 alone; with the $25 of U1 counted it would be $150.00.
  ASSERT_SCREEN(session, pane, pane.has_text(22, 21, "$125.00"), "the totals");
  EXPECT_TRUE(pane.text(4, 6, 68).find(std::string(" Redemption Month: ") + this_month + " ") !=
              std::string::npos)
      << pane.dump();
  // The rows follow the issue date, not the serial or the order written: January 1967, October
  // 1967, June 1970. Column 7 is kept for the maturity mark and is blank for U1.
  EXPECT_TRUE(pane.has_text(5, 7, " U1            25      1967    not valued: none sold in month"))
      << pane.dump();
  // Amounts can be written out here although the month comes from the clock: both notes have
  // matured, so their values stay what they are in the Dec 2020 report.
  EXPECT_TRUE(pane.has_text(6, 7, "*Q1            100     1967    OCT    616.20")) << pane.dump();
  EXPECT_TRUE(pane.has_text(7, 7, "*W2            25      1970    JUN    138.70")) << pane.dump();
  EXPECT_TRUE(pane.has_text(23, 7, "Left out of the totals: 1 note not valued ($25.00 face value)"))
      << pane.dump();
  EXPECT_TRUE(pane.has_text(24, 7, "* has reached final maturity and earns no more interest"))
      << pane.dump();
  expect_frame(pane, 4, 6, 18, 68, {{26, 53}});
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  // The two lines under the totals lie below the main menu's window, so they would stay on the
  // screen if leaving the report did not clear them.
  EXPECT_EQ(pane.row_text(23), "");
  EXPECT_EQ(pane.row_text(24), "");

  // On paper, the notice names printer.txt where it is, and the pages.
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "a", "8"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Enter Note Serial Number:"), "serial prompt");
  session.send_keys({"q1", "Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  // Printing is walked key by key here, so that the notice can be looked at before Enter closes
  // it.
  session.send_keys({"p"});
  ASSERT_SCREEN(session, pane, pane.has_text(15, 15, "MAKE SURE PRINTER IS ON"), "the caution");
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(9, 33, " Report Printed "), "the notice");
  EXPECT_TRUE(pane.row_text(11).find("The report, 1 page, was added to the end of") !=
              std::string::npos)
      << pane.dump();
  std::string place = session.dir().file("printer.txt");
  // A path of more than 56 characters is looked for only by its tail, from the first slash within
  // its last 53 characters. With 80 characters the search starts at index 27. The slash before
  // printer.txt is always in that stretch, so one is found.
  if (place.size() > 56) place = place.substr(place.find('/', place.size() - 53));
  EXPECT_TRUE(pane.row_text(12).find(place) != std::string::npos) << place << "\n" << pane.dump();
  expect_frame(pane, 9, 10, 7, 62, {{33, 48}});
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");

  // The month dialog takes the command line's form.
  ASSERT_NO_FATAL_FAILURE(choose_report(session, pane, "b", "7"));
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Month and year"), "the month dialog");
  session.send_keys({"2020-12", "Enter"});
  ASSERT_SCREEN(session, pane, pane.has_text(7, 16, "Output to screen"), "output prompt");
  session.send_keys({"s"});
  ASSERT_SCREEN(session, pane, pane.has_text(22, 21, "$125.00"), "the totals");
  EXPECT_TRUE(pane.text(4, 6, 68).find(" Redemption Month: Dec 2020 ") != std::string::npos)
      << pane.dump();
  session.send_keys({"Enter"});
  ASSERT_SCREEN(session, pane, main_menu_shown(pane), "the main menu");
  session.send_keys({"Escape"});
  EXPECT_EQ(session.wait_for_exit(), "EXIT=0");

  // Only the Q1 report was printed in this run. It shows that a single note on paper carries the
  // same mark and closing line as the all-notes report.
  std::string printed = session.dir().read("printer.txt");
  EXPECT_NE(printed.find(std::string("For the Period Ending ") + this_month), std::string::npos);
  EXPECT_NE(printed.find("   * Q1            $100     1967     OCT     616.20"), std::string::npos);
  EXPECT_NE(printed.find("     * has reached final maturity and earns no more interest\n"),
            std::string::npos);
}

}  // namespace
