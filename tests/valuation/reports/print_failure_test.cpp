// What the user is told after printing. A report printed whole: where it
// went and how many pages it has, in one message box and a key. One whose
// printer fails (printer.txt cannot be opened, or the disk fills while the
// report goes out): that it was not printed and why, and printer.txt keeps
// no part of the report.
#include <algorithm>
#include <cstdint>

#include "valuation/reports/report_fixture.h"

namespace {

struct PrintFailure {
  const char* name;
  const char* keys;  // the report, up to the key after the printer caution
  size_t room;       // bytes of the report the printer takes before it fails
  const char* why;
  bool cancel_fails = false;  // the report's bytes cannot be taken out again
};

const PrintFailure PRINT_FAILURES[] = {
    {"all_notes_printer_cannot_be_opened", "B1P ", 0, "printer.txt is not a regular file"},
    {"all_notes_disk_full_on_the_first_page", "B1P ", 700,
     "printer.txt cannot be written: No space left on device"},
    {"all_notes_disk_full_on_the_second_page", "B1P ", 4500,
     "printer.txt cannot be written: No space left on device"},
    {"one_note_printer_cannot_be_opened", "A1Q1\rP ", 0, "printer.txt is not a regular file"},
    {"one_note_disk_full", "A1Q1\rP ", 300,
     "printer.txt cannot be written: No space left on device"},
    {"all_notes_disk_full_not_cut_back", "B1P ", 700,
     "printer.txt cannot be written: No space left on device", true},
};

std::string repeated(const std::string& text, int times) {
  std::string out;
  for (int i = 0; i < times; ++i) out += text;
  return out;
}

// A row of the message box: the text centred between the side frames.
std::string boxed(const std::string& text) {
  std::string row(60, ' ');
  if (text.size() <= row.size()) row.replace((row.size() - text.size()) / 2, text.size(), text);
  std::string line = "║";
  line += row;
  line += "║\n";
  return line;
}

void PrintTo(const PrintFailure& c, std::ostream* out) { *out << c.name; }

class PrintFailureTest : public ReportTest, public ::testing::WithParamInterface<PrintFailure> {};

TEST_P(PrintFailureTest, TheUserIsToldOnTheScreenAndNoPartOfTheReportIsKept) {
  const PrintFailure& c = GetParam();
  for (int i = 1; i <= 60; ++i) {
    char serial[8];
    std::snprintf(serial, sizeof serial, "Q%d", i);
    add_note(serial, "100", "67", "1");
  }
  const std::string earlier = "an earlier report, whole\n";
  fake.printer_bytes = earlier;
  fake.limit_printer(earlier.size() + c.room, c.why);
  fake.printer_cancel_fails = c.cancel_fails;

  // One more key than a report that prints: the one for the message.
  ASSERT_TRUE(run_keys(std::string(c.keys) + " ", reports_menu));
  const ScreenShot& message = last_wait();
  std::string box = "╔";
  box += repeated("═", 20) + " Report Not Printed " + repeated("═", 20) + "╗\n";
  box += boxed("") + boxed("The report could not be printed.") + boxed(c.why) + boxed("");
  box += boxed(c.cancel_fails ? "The end of printer.txt is an unfinished report."
                              : "printer.txt is left as it was before the report.");
  box += "╚" + repeated("═", 60) + "╝\n";
  EXPECT_EQ(screen_picture(message, 9, 10, 7, 62), box);
  EXPECT_EQ(message.attr_at(11, 20), 0x1F) << "the dialogs' white on blue";
  EXPECT_EQ(message.text_at(25, 61, 17), "press any key ...");
  if (c.cancel_fails) {
    EXPECT_EQ(fake.printer_bytes.size(), earlier.size() + c.room);
    EXPECT_EQ(fake.printer_bytes.substr(0, earlier.size()), earlier);
  } else {
    EXPECT_EQ(fake.printer_bytes, earlier) << "no part of the report is left";
  }
  EXPECT_EQ(fake.printer_jobs, 1);
  EXPECT_TRUE(fake.stdout_bytes.empty());
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
  for (int row = 2; row <= 22; ++row)
    EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << "row " << row;
}

INSTANTIATE_TEST_SUITE_P(Printers, PrintFailureTest, ::testing::ValuesIn(PRINT_FAILURES),
                         [](const auto& info) { return std::string(info.param.name); });

// A printer put right is used again by the next report, which prints whole
// and is told as printed.
TEST_F(ReportTest, AReportAfterAFailedOnePrintsWhole) {
  add_note("Q1", "100", "67", "1");
  fake.limit_printer(0, "printer.txt is not a regular file");
  ASSERT_TRUE(run_keys("A1Q1\rP  ", reports_menu));
  EXPECT_TRUE(fake.printer_bytes.empty());
  fake.limit_printer(SIZE_MAX, "");
  fake.key_waits.clear();
  ASSERT_TRUE(run_keys("A1Q1\rP  ", reports_menu));
  EXPECT_EQ(last_wait().text_at(9, 33, 16), " Report Printed ");
  EXPECT_EQ(fake.printer_jobs, 2);
  EXPECT_EQ(std::count(fake.printer_bytes.begin(), fake.printer_bytes.end(), '\n'), 66);
  EXPECT_NE(fake.printer_bytes.find("     Q1            $100     1967     JAN     443.08"),
            std::string::npos);
}

// Each report printed whole tells where it went and how many pages it
// has, and the menu comes back clean after the key.
TEST_F(ReportTest, APrintedReportIsToldWithItsPlaceAndItsPages) {
  struct Printed {
    int notes;
    const char* keys;
    const char* pages;
    std::string place;
    const char* shown;  // the place as the box shows it
  } cases[] = {
      {1, "A1Q1\rP ", "1 page", "/home/owner/notes/printer.txt", "/home/owner/notes/printer.txt"},
      {0, "B1P ", "1 page", "/tmp/printer.txt", "/tmp/printer.txt"},
      {51, "B1P ", "2 pages", "/tmp/printer.txt", "/tmp/printer.txt"},
      {101, "B712/2020\rP ", "3 pages", "/tmp/printer.txt", "/tmp/printer.txt"},
      // A path too long for the box keeps its end.
      {1, "A1Q1\rP ", "1 page",
       "/home/owner/a/very/long/way/down/to/the/directory/of/the/notes/printer.txt",
       ".../way/down/to/the/directory/of/the/notes/printer.txt"},
  };
  int added = 0;
  for (const Printed& c : cases) {
    SCOPED_TRACE(std::string(c.keys) + " " + std::to_string(c.notes) + " notes");
    for (; added < c.notes; ++added)
      add_note(std::string("Q").append(std::to_string(added + 1)).c_str(), "100", "67", "1");
    fake.place = c.place;
    fake.key_waits.clear();
    fake.printer_bytes.clear();
    // The caution's key, then the notice's.
    ASSERT_TRUE(run_keys(std::string(c.keys) + " ", reports_menu));
    ASSERT_GE(fake.key_waits.size(), 2u);
    EXPECT_EQ(fake.key_waits[fake.key_waits.size() - 2].text_at(15, 15, 9), "MAKE SURE")
        << "the caution first";
    std::string box = "╔";
    box += repeated("═", 22) + " Report Printed " + repeated("═", 22) + "╗\n";
    box += boxed("") + boxed(std::string("The report, ") + c.pages + ", was added to the end of") +
           boxed(c.shown) + boxed("") + boxed("Print it with lp (or lpr), then remove the file.");
    box += "╚" + repeated("═", 60) + "╝\n";
    EXPECT_EQ(screen_picture(last_wait(), 9, 10, 7, 62), box);
    EXPECT_EQ(last_wait().text_at(25, 61, 17), "press any key ...");
    EXPECT_EQ(std::count(fake.printer_bytes.begin(), fake.printer_bytes.end(), '\n') % 66, 0);
    EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every window was closed";
    for (int row = 2; row <= 22; ++row)
      EXPECT_EQ(fake.row_text(row), std::string(80, ' ')) << "row " << row;
  }
}

}  // namespace
