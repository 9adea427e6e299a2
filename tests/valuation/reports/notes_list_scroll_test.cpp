// A register of 100,000 notes scrolled through the list from end to end and
// back, a page at a time, in both orders: every page shows the next notes
// of the order with their running numbers, and none is missed or shown
// twice. The screen is looked at as each key is awaited, not kept.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "notes/calendar/calendar_month.h"
#include "notes/register/note_register.h"
#include "support/fake_platform.h"
#include "support/module_reset.h"
#include "support/note_bytes.h"
#include "support/register_reset.h"
#include "valuation/reports/notes_list.h"
#include "valuation/reports/sort_files.h"
#include "window/video_detect.h"
#include "window/window.h"

namespace {

constexpr int NOTES = 100000;
constexpr int FIRST_ROW = 3;
constexpr int PAGE_ROWS = 16;
constexpr int PAGES = (NOTES + PAGE_ROWS - 1) / PAGE_ROWS;

class WatchingPlatform : public FakePlatform {
 public:
  std::function<void()> at_each_wait = [] {};
  int read_key_code() override {
    at_each_wait();
    return FakePlatform::read_key_code();
  }
};

struct Row {
  long number;
  std::string serial;
  std::string issued;  // "Jan 1967"
};

std::vector<Row> rows_on(const FakePlatform& fake) {
  std::vector<Row> rows;
  for (int r = FIRST_ROW; r < FIRST_ROW + PAGE_ROWS; ++r) {
    std::string text = fake.row_text(r).substr(1, 76);
    if (text.find_first_not_of(' ') == std::string::npos) continue;
    std::string serial = text.substr(8, 12);
    serial.erase(serial.find_last_not_of(' ') + 1);
    rows.push_back({std::atol(text.substr(0, 7).c_str()), serial, text.substr(27, 8)});
  }
  return rows;
}

// "Jan 1967" as a month number, for the order by issue date.
int month_number(const std::string& issued) {
  static const std::string NAMES = "JanFebMarAprMayJunJulAugSepOctNovDec";
  return std::atoi(issued.c_str() + 4) * 12 + static_cast<int>(NAMES.find(issued.substr(0, 3)) / 3);
}

class NotesListScrollTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_install(&fake);
    reset_screen_modules();
    sort_files_reset();
    detect_video();
    init_windows(0x70, 1, 0);
    open_note_files();
    static const char* const FACES[] = {"25", "50", "100", "1000", "10000"};
    std::vector<int> ids(NOTES);
    std::iota(ids.begin(), ids.end(), 0);
    std::mt19937 random(100000);
    std::shuffle(ids.begin(), ids.end(), random);
    NoteRecord& note = note_register().note_buffer;
    for (int id : ids) {
      char serial[16];
      std::snprintf(serial, sizeof serial, "N%06d", id);
      serials.push_back(serial);
      fill_field(note.serial, serials.back().c_str());
      fill_field(note.face_value, FACES[random() % 5]);
      fill_field(note.issue_year, std::to_string(67 + random() % 4).c_str());
      fill_field(note.issue_month, std::to_string(1 + random() % 12).c_str());
      ASSERT_EQ(register_append_uncommitted(note), NoteChange::MADE);
    }
    commit_note_files();
    std::sort(serials.begin(), serials.end());
  }
  void TearDown() override {
    close_sort_files();
    sort_files_reset();
    reset_screen_modules();
    platform_install(nullptr);
  }

  WatchingPlatform fake;
  InMemoryRegister register_files;
  std::vector<std::string> serials;  // in serial order
};

TEST_F(NotesListScrollTest, EveryPageFromEndToEndAndBackInBothOrders) {
  // What the list should show as each key code is awaited: the order and
  // the number on its first row, or nothing to check (the month window, a
  // key's second code, the page a Tab leads to).
  struct Expect {
    bool check;
    int order;
    long top;
  };
  std::vector<Expect> expects;
  int order = 0;
  long top = 1;
  bool known = true;
  auto key = [&](std::initializer_list<int> codes) {
    bool first = true;
    for (int code : codes) {
      fake.push_keys({code});
      expects.push_back({first && known, order, top});
      first = false;
    }
  };
  fake.push_keys({'1'});
  expects.push_back({false, 0, 0});
  for (int pass = 0; pass < 2; ++pass) {
    for (int i = 0; i < PAGES - 1; ++i) {
      key({0, 0x51});  // PgDn
      top = std::min<long>(top + PAGE_ROWS, NOTES - PAGE_ROWS + 1);
    }
    for (int i = 0; i < PAGES - 1; ++i) {
      key({0, 0x49});  // PgUp
      top = std::max<long>(1, top - PAGE_ROWS);
    }
    if (pass == 0) {
      key({'\t'});  // the chosen note stays chosen: the page is its own
      order = 1;
      known = false;
      key({0, 0x47});  // Home
      known = true;
      top = 1;
    }
  }
  key({27});

  size_t wait = 0;
  long pages_seen[2] = {0, 0};
  std::vector<bool> seen_by_date(NOTES + 1, false);
  fake.at_each_wait = [&] {
    ASSERT_LT(wait, expects.size());
    const Expect& e = expects[wait++];
    if (!e.check) return;
    std::vector<Row> rows = rows_on(fake);
    ASSERT_EQ(rows.size(), static_cast<size_t>(PAGE_ROWS)) << "wait " << wait;
    for (int i = 0; i < PAGE_ROWS; ++i) {
      const Row& row = rows[static_cast<size_t>(i)];
      ASSERT_EQ(row.number, e.top + i) << "wait " << wait;
      if (e.order == 0) {
        ASSERT_EQ(row.serial, serials[static_cast<size_t>(row.number - 1)]) << "wait " << wait;
        continue;
      }
      seen_by_date[static_cast<size_t>(row.number)] = true;
      if (i == 0) continue;
      // By issue date, and within a month by descending serial.
      const Row& before = rows[static_cast<size_t>(i - 1)];
      int a = month_number(before.issued), b = month_number(row.issued);
      ASSERT_TRUE(a < b || (a == b && before.serial > row.serial))
          << "wait " << wait << ": " << before.serial << " " << before.issued << ", " << row.serial
          << " " << row.issued;
    }
    ++pages_seen[e.order];
  };
  notes_list();
  EXPECT_EQ(fake.keys_left(), 0u);
  EXPECT_EQ(pages_seen[0], 2 * (PAGES - 1) + 1);
  EXPECT_EQ(pages_seen[1], 2 * (PAGES - 1) + 1);
  EXPECT_EQ(std::count(seen_by_date.begin() + 1, seen_by_date.end(), true), NOTES)
      << "every note shown in the order by issue date";
}

}  // namespace
