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
#include "notes/register/note_register.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/register_reset.h"
#include "support/screen_picture.h"
#include "support/stored_notes.h"
#include "valuation/reports/reports_menu.h"
#include "valuation/reports/sort_files.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"

class ReportPlatform : public RecordingPlatform {
 public:
  std::vector<size_t> printer_writes;                   // the size of each write
  std::string place = "/home/owner/notes/printer.txt";  // where printer.txt is
  void printer_write(const char* bytes, size_t n) override {
    printer_writes.push_back(n);
    RecordingPlatform::printer_write(bytes, n);
  }
  std::string printer_place() override { return place; }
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
