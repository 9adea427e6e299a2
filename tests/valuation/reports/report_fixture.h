// The reports on the recording fake and an in-memory register: notes are
// added through the register itself, the reports run from key scripts, and
// the printer's bytes, each printer write and the screen at every key wait
// are kept for the test to compare.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "notes/note_register.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/register_reset.h"
#include "support/screen_picture.h"
#include "valuation/reports/reports_menu.h"
#include "valuation/reports/sort_files.h"
#include "window/screen.h"
#include "window/window.h"

class ReportPlatform : public RecordingPlatform {
 public:
  std::vector<size_t> printer_writes;  // the size of each write
  void printer_write(const char* bytes, size_t n) override {
    printer_writes.push_back(n);
    RecordingPlatform::printer_write(bytes, n);
  }
};

class ReportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen_modules();
    sort_files_reset();
    detect_video();
    init_windows(0x70, 1, 0);
    open_note_files();
  }
  void TearDown() override {
    close_sort_files();
    sort_files_reset();
    reset_screen_modules();
  }

  // The text cut to fit the field, NULs behind it.
  template <size_t WIDTH>
  static void fill(char (&field)[WIDTH], const char* text) {
    std::memcpy(field, text, std::min(std::strlen(text), WIDTH - 1));
  }

  void add_note(const char* serial, const char* face, const char* year, const char* month) {
    NoteRecord& note = note_register().note_buffer;
    note = NoteRecord{};
    fill(note.serial, serial);
    fill(note.face_value, face);
    fill(note.issue_year, year);
    fill(note.issue_month, month);
    ASSERT_EQ(append_note(), 1);
  }

  // Runs `report` on the key script; false (and a failure) when the report
  // was still waiting for a key when the script ran out.
  template <typename Report>
  bool run_keys(const std::string& keys, Report report) {
    fake.push_text(keys);
    try {
      report();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the report was still waiting for a key";
      return false;
    }
    EXPECT_EQ(fake.keys_left(), 0u) << "keys left over";
    return true;
  }

  const ScreenShot& last_wait() { return fake.key_waits.back(); }

  ReportPlatform fake;
  InMemoryRegister register_files;
};

// The printed heading of a page, for the period key.
inline std::string printed_heading(const char* period_text) {
  return std::string("\n\n                       Savings Note Interest Earned Report\n\n") +
         "                         For the Period Ending " + period_text + " " +
         "\n\n\n     Serial        Face     Year    Month    Current   Interest    Percent\n"
         "     Number        Value    Purch   Purch    Value     Earned      Earned\n"
         "     -----------   ------   -----   -----    --------  --------    -------\n";
}
