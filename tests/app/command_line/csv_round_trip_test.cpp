// The round trip: a register made through the entry dialog (every face
// value, every issue month, serials typed in lower case, of twelve
// characters, of code page 437 letters, with a comma and a quote, one
// serial in two months, one note entered twice) is exported, the export
// imported into an empty directory, and the new register exported again:
// the two exports are byte for byte alike, the new register is sound, and
// every report (the all-notes report on paper and on the screen, the
// single-note report of every serial, in the built-in months and in one
// the Treasury published) is byte for byte what the first register gives.
#include <gtest/gtest.h>

#include <cstring>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "app/command_line/csv_export.h"
#include "app/command_line/csv_import.h"
#include "app/command_line/register_check.h"
#include "notes/dialogs/note_dialogs.h"
#include "platform/journaled_file_io.h"
#include "support/file_io_twins.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/register_reset.h"
#include "support/text_import_source.h"
#include "valuation/reports/reports_menu.h"
#include "valuation/reports/sort_files.h"
#include "valuation/values/redemption_values.h"
#include "window/video_detect.h"
#include "window/window.h"

namespace {

// A note as typed at the entry dialog: the serial, then the face value,
// issue year and issue month keys.
struct Typed {
  std::string serial;
  std::string choices;
};

const std::vector<Typed> TYPED = {
    {"q1a-lower", "111"}, {"abcdefghijkl", "222"}, {"n\x82\xE1\xAB", "333"},  // "néß½"
    {"W,\"1\"", "444"},   {"m5", "515"},           {"m6", "626"},
    {"m7", "737"},        {"m8", "848"},           {"m9", "919"},
    {"m10", "12A"},       {"m11", "23B"},          {"m12", "34C"},
    {"dup", "513"},       {"dup", "615"},   // one serial, two months
    {"same", "423"},      {"same", "423"},  // one note entered twice
    {"pair", "126"},      {"pair", "726"},  // one serial and month, two faces
    {"early", "111"},                       // Jan 1967: not valued after Apr 1992
};

// The session of a user who types every note of TYPED.
void enter_typed_notes(MemoryFileIo& files) {
  RecordingPlatform fake;
  reset_screen_modules();
  reset_register_modules();
  file_io_install(&files);
  detect_video();
  init_windows(0x70, 1, 0);
  open_note_files();
  std::string keys;
  for (const Typed& note : TYPED) keys += note.serial + "\r" + note.choices + "Y ";
  fake.push_text(keys + "\r");
  enter_notes();
  EXPECT_EQ(fake.keys_left(), 0u);
  close_note_files();
  reset_screen_modules();
  reset_register_modules();
  file_io_install(nullptr);
}

std::string export_of(MemoryFileIo& files, CalendarMonth month) {
  file_io_install(&files);
  std::ostringstream out;
  std::string refusal;
  EXPECT_EQ(csv_export(month, out, refusal), 0) << refusal;
  file_io_install(nullptr);
  return out.str();
}

ImportResult import_into(MemoryFileIo& files, const std::string& csv) {
  FakePlatform fake;
  platform_install(&fake);
  reset_register_modules();
  JournaledFileIo layer(files, {NOTE_INDEX_FILE});
  file_io_install(&layer);
  TextSource source(csv);
  ImportOptions options;
  options.file_name = "export.csv";
  ImportResult result = csv_import(source, options);
  reset_register_modules();
  file_io_install(nullptr);
  platform_install(nullptr);
  return result;
}

// What one report gives on a register: the printer's bytes and the screen
// at every wait for a key, from a fresh start of the program's screen. The
// keys choose the report; a few ESCs after them leave whatever the report
// ends at (its last page, the Reports menu), so that the script does not
// hang on how many keys the menus take after a report.
struct Report {
  std::string printed;
  std::vector<ScreenShot> screens;
};

Report report_of(MemoryFileIo& files, const std::string& keys) {
  RecordingPlatform fake;
  reset_screen_modules();
  reset_register_modules();
  sort_files_reset();
  file_io_install(&files);
  detect_video();
  init_windows(0x70, 1, 0);
  open_note_files();
  fake.push_text(keys + "\x1b\x1b\x1b");
  try {
    reports_menu();
  } catch (const KeysExhausted&) {
    // Still at a screen that waits: what it showed is kept.
  }
  close_sort_files();
  close_note_files();
  sort_files_reset();
  reset_screen_modules();
  reset_register_modules();
  file_io_install(nullptr);
  return {fake.printer_bytes, fake.key_waits};
}

bool shown_on_a_screen(const Report& report, const std::string& text) {
  for (const ScreenShot& shot : report.screens)
    for (int row = 1; row <= shot.rows; ++row)
      if (shot.row_text(row).find(text) != std::string::npos) return true;
  return false;
}

TEST(CsvRoundTrip, AnImportedExportExportsAndReportsByteForByteAsTheRegisterItCameFrom) {
  MemoryFileIo first;
  enter_typed_notes(first);
  const std::vector<CalendarMonth> months = {
      period_month('1'), period_month('2'), period_month('3'),          period_month('4'),
      period_month('5'), period_month('6'), CalendarMonth::of(2020, 12)};
  const std::string exported = export_of(first, months.front());
  // The dialog upper-cased what was typed, and the export shows the PC's
  // letters as UTF-8.
  EXPECT_NE(exported.find("\r\nQ1A-LOWER,25,1967,1,"), std::string::npos);
  EXPECT_NE(exported.find("\r\nN\xC3\xA9\xC3\x9F\xC2\xBD,75,1969,3,"), std::string::npos);
  EXPECT_NE(exported.find("\r\n\"W,\"\"1\"\"\",100,1970,4,"), std::string::npos);

  MemoryFileIo second;
  ImportResult imported = import_into(second, exported);
  ASSERT_EQ(imported.status, 0) << (imported.errors.empty() ? "" : imported.errors.front());
  EXPECT_EQ(imported.summary,
            std::to_string(TYPED.size()) + " notes added, 0 rows skipped as already registered");
  for (CalendarMonth month : months) {
    SCOPED_TRACE(month_text(month));
    EXPECT_EQ(export_of(second, month), export_of(first, month));
  }
  file_io_install(&second);
  RegisterCheck check = register_check();
  file_io_install(nullptr);
  EXPECT_EQ(check.status, 0);
  EXPECT_NE(std::find(check.lines.begin(), check.lines.end(),
                      "notes registered: " + std::to_string(TYPED.size())),
            check.lines.end());

  // Each report's keys, and a text it must show (on paper for P, on the
  // screen for S), so that a script that went astray cannot pass.
  std::vector<std::pair<std::string, std::string>> scripts;
  const std::string heading = "Savings Note Interest Earned Report";
  for (char period = '1'; period <= '6'; ++period)
    scripts.push_back({std::string("B") + period + "P", heading});
  scripts.push_back({"B712/2020\rP", heading});
  const std::string pages(TYPED.size() / 16 + 1, ' ');
  scripts.push_back({"B1S" + pages, "Q1A-LOWER"});
  scripts.push_back({"B712/2020\rS" + pages, "N\x82\xE1\xAB"});
  for (const Typed& note : TYPED) {
    std::string serial = note.serial;
    for (char& c : serial)
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    scripts.push_back({"A1" + serial + "\rP", serial});
    scripts.push_back({"A712/2020\r" + serial + "\rS", "Interest  Percent"});
  }
  for (const auto& [keys, text] : scripts) {
    SCOPED_TRACE(keys);
    Report from_first = report_of(first, keys);
    Report from_second = report_of(second, keys);
    if (keys.back() == 'P') {
      EXPECT_NE(from_first.printed.find(text), std::string::npos);
    } else {
      EXPECT_TRUE(shown_on_a_screen(from_first, text));
    }
    EXPECT_EQ(from_second.printed, from_first.printed);
    ASSERT_EQ(from_second.screens.size(), from_first.screens.size());
    for (size_t i = 0; i < from_first.screens.size(); ++i)
      EXPECT_TRUE(from_second.screens[i] == from_first.screens[i])
          << "the screen at key wait " << i;
  }
}

}  // namespace
