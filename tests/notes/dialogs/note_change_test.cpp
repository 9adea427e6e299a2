// Deleting and updating notes and the Savings Note Entry menu from key
// scripts: which entry a typed serial reaches, what each change does to the
// two files, the messages, the screen left behind, and the look each window
// takes from the dialog before it.
#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "notes/notes_fixture.h"

namespace {

using namespace std::string_literals;

const char* const NOT_IN_INDEX = "This Serial Number not in index file!";
const char* const PROMPT = "press any key ...";

// The text from the end of `label` on that interior row; a label whose value
// is empty ends the row, its trailing blank cut with the row's.
std::string value_after(const KeyWait& wait, int row, const std::string& label) {
  std::string text = interior_row(wait, row) + ' ';
  size_t at = text.find(label);
  if (at == std::string::npos) return "<no label>";
  std::string value = text.substr(at + label.size());
  return value.substr(0, value.find_last_not_of(' ') + 1);
}

// The menu window with its shadow, if it has one.
const Rect MENU_AND_SHADOW = {5, 14, 12, 44};

class ChangeTest : public NotesTest {
 protected:
  void SetUp() override {
    NotesTest::SetUp();
    add_note("AAA", "25", "67", "1");
    add_note("BBB", "50", "68", "2");
    add_note("ABCDEFGHIJKL", "100", "69", "3");
    before = notes();
    data_before = data_bytes(files());
    index_before = files().file_bytes(NOTE_INDEX_FILE);
  }

  void expect_unchanged() {
    EXPECT_EQ(notes(), before);
    EXPECT_EQ(data_bytes(files()), data_before);
    EXPECT_EQ(files().file_bytes(NOTE_INDEX_FILE), index_before);
  }

  // The menu's waits after the first, each with the screen as the entry
  // menu came back to it.
  std::vector<const KeyWait*> menus_after_first() {
    std::vector<const KeyWait*> menus = fake.waits_in("menu");
    if (!menus.empty()) menus.erase(menus.begin());
    return menus;
  }

  std::vector<Registered> before;
  std::vector<uint8_t> data_before, index_before;
};

Registered note_of(const std::vector<Registered>& notes, const std::string& key) {
  for (const Registered& n : notes)
    if (n.key == key) return n;
  return {};
}

TEST_F(ChangeTest, DeleteRemovesTheEntryTypedInAnyCaseAndLeavesTheDataFile) {
  run_menu(
      "X"
      "bbb\r"
      " "
      "\x1b");
  EXPECT_EQ(notes(), (std::vector<Registered>{before[0], before[1]}));
  EXPECT_EQ(data_bytes(files()), data_before);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());

  const KeyWait& pause = *fake.waits_in("delete").back();
  EXPECT_EQ(pause.shot.text_at(15, 30, 13), "Note Deleted!");
  for (int col = 30; col < 43; ++col) EXPECT_EQ(pause.shot.attr_at(15, col), 0xF0) << col;
  EXPECT_EQ(pause.shot.text_at(25, 61, 17), PROMPT);
  // Message and prompt are wiped with the rest of the background.
  ASSERT_EQ(menus_after_first().size(), 1u);
  EXPECT_TRUE(blank_outside(menus_after_first()[0]->shot, {MENU_AND_SHADOW}));
}

struct MissCase {
  const char* name;
  std::string typed;
};
const MissCase MISS_CASES[] = {
    {"enter_alone", ""},
    {"unknown", "ZZZ"},
    // Note entry would store its first twelve characters; the lookup takes
    // the line whole.
    {"thirteen_characters", "ABCDEFGHIJKLM"},
    {"a_hundred_and_fifty", std::string(150, 'a')},
};

void PrintTo(const MissCase& c, std::ostream* out) { *out << c.name; }

class MissTest : public ChangeTest,
                 public ::testing::WithParamInterface<std::tuple<char, MissCase>> {};

TEST_P(MissTest, ASerialNotInTheIndexChangesNothingAndTheBackgroundIsBlankAfter) {
  const auto& [operation, c] = GetParam();
  run_menu(std::string(1, operation) + c.typed + "\r" + " " + "\x1b");
  expect_unchanged();
  std::string window = operation == 'X' ? "delete" : "update";
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", window, "menu"}));

  const KeyWait& pause = *fake.waits_in(window).back();
  EXPECT_EQ(pause.shot.text_at(13, 17, 37), NOT_IN_INDEX);
  for (int col = 17; col < 17 + 37; ++col) EXPECT_EQ(pause.shot.attr_at(13, col), 0xF4) << col;
  EXPECT_EQ(pause.shot.text_at(25, 61, 17), PROMPT);
  ASSERT_EQ(menus_after_first().size(), 1u);
  EXPECT_TRUE(blank_outside(menus_after_first()[0]->shot, {MENU_AND_SHADOW}));
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
}

INSTANTIATE_TEST_SUITE_P(Serials, MissTest,
                         ::testing::Combine(::testing::Values('X', 'U'),
                                            ::testing::ValuesIn(MISS_CASES)),
                         [](const auto& info) {
                           return std::string(std::get<0>(info.param) == 'X' ? "delete_"
                                                                             : "update_") +
                                  std::get<1>(info.param).name;
                         });

// A serial prompt through a pasted line far longer than a serial and the
// Backspaces that take it back: at every key the prompt stands on its row,
// the echo stays inside the window after it, and the serial looked up is
// the one left at Enter.
class LongLineTest : public ChangeTest, public ::testing::WithParamInterface<char> {};

TEST_P(LongLineTest, ThePromptStaysAndTheEchoKeepsInsideTheWindow) {
  const char operation = GetParam();
  const std::string window = operation == 'X' ? "delete" : "update";
  // 3 + 120 typed, 99 kept (the key's capacity), 96 taken back: "bbb".
  std::string typed = "bbb" + std::string(120, 'z') + std::string(96, '\b');
  run_menu(std::string(1, operation) + typed + "\r" + (operation == 'X' ? " " : "N ") + "\x1b");

  std::vector<const KeyWait*> waits = fake.waits_in(window);
  ASSERT_GE(waits.size(), typed.size() + 1);
  for (size_t key = 0; key <= typed.size(); ++key) {
    const KeyWait& wait = *waits[key];
    const WindowPlace& w = wait.current;
    std::string row = interior_row(wait, 2);
    ASSERT_EQ(row.substr(0, 26), " Enter Note Serial Number:") << "before key " << key;
    EXPECT_LE(row.size(), 27u + 14u) << "before key " << key;
    EXPECT_EQ(interior_row(wait, 1), "") << "before key " << key;
    EXPECT_EQ(interior_row(wait, 3), "") << "before key " << key;
    for (int r = w.in_top; r <= w.in_bottom; ++r) {
      EXPECT_EQ(wait.shot.char_at(r, w.in_left - 1), 0xBA) << "frame, before key " << key;
      EXPECT_EQ(wait.shot.char_at(r, w.in_right + 1), 0xBA) << "frame, before key " << key;
    }
    EXPECT_EQ(wait.shot.cursor_row, w.in_top + 1) << "before key " << key;
    EXPECT_LE(wait.shot.cursor_col, w.in_right) << "before key " << key;
  }
  // With the line at its longest the field shows its end; at Enter, "bbb".
  EXPECT_EQ(interior_row(*waits[123], 2), " Enter Note Serial Number: " + std::string(14, 'z'));
  EXPECT_EQ(interior_row(*waits[typed.size()], 2), " Enter Note Serial Number: bbb");
  if (operation == 'X') {
    EXPECT_EQ(notes(), (std::vector<Registered>{before[0], before[1]}));
  } else {
    EXPECT_EQ(value_after(*fake.waits_in("update note").at(0), 2, "1. Serial Number= "), "BBB");
    expect_unchanged();
  }
}

INSTANTIATE_TEST_SUITE_P(Prompts, LongLineTest, ::testing::Values('X', 'U'), [](const auto& info) {
  return std::string(info.param == 'X' ? "delete" : "update");
});

TEST_F(ChangeTest, UpdateShowsTheStoredNoteAndReplacesItWithANewRecord) {
  run_menu(
      "U"
      "bbb\r"
      "Y"
      "94C"
      "Y"
      " "
      "\x1b");
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "update", "update note", "face",
                                                          "year", "month", "check", "menu"}));
  const KeyWait& shown = *fake.waits_in("update note").at(0);
  EXPECT_EQ(value_after(shown, 2, "1. Serial Number= "), "BBB");
  EXPECT_EQ(value_after(shown, 4, "2. Value = "), "50");
  EXPECT_EQ(value_after(shown, 6, "3. Year = "), "68");
  EXPECT_EQ(value_after(shown, 8, "5. Month = "), "2");
  EXPECT_EQ(value_after(shown, 11, "Is this the record? (Y or N)"), "");
  // Update Note has closed before the choices: four windows at Check Data.
  const KeyWait& check = *fake.waits_in("check").at(0);
  EXPECT_EQ(check.windows, 4);
  EXPECT_EQ(value_after(check, 2, "Serial Number= "), "BBB");
  EXPECT_EQ(value_after(*fake.waits_in("check").at(1), 13, "Record added to File!"), "");

  // One record appended; the old one stays, no longer named.
  std::vector<uint8_t> data = data_bytes(files());
  ASSERT_EQ(data.size(), data_before.size() + NOTE_RECORD_SIZE);
  EXPECT_TRUE(std::equal(data_before.begin(), data_before.end(), data.begin()));
  EXPECT_EQ(notes(), (std::vector<Registered>{
                         before[0], before[1], {"BBB", 75, {"BBB", "10000", "70", "12"}}}));
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  // The prompt stays on the last row when the entry menu comes back.
  EXPECT_EQ(menus_after_first().at(0)->shot.text_at(25, 61, 17), PROMPT);
}

struct RefusalCase {
  const char* name;
  std::string keys;  // after the serial
  const char* message_window;
  int message_row;
  const char* message;
};
const RefusalCase REFUSAL_CASES[] = {
    {"no_at_is_this_the_record", "N ", "update note", 13, "Record not adjusted"},
    // The extended key's first code refuses; the pause takes its second.
    {"extended_key_at_is_this_the_record", "\0Y"s, "update note", 13, "Record not adjusted"},
    {"no_at_check_data", "Y111N ", "check", 13, "Record not added to file!"},
    {"extended_key_at_check_data", "Y111\0Y"s, "check", 13, "Record not added to file!"},
};

void PrintTo(const RefusalCase& c, std::ostream* out) { *out << c.name; }

class RefusalTest : public ChangeTest, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(RefusalTest, ARefusedUpdateChangesNothingAndLeavesThePromptShowing) {
  const RefusalCase& c = GetParam();
  run_menu(
      "U"
      "BBB\r" +
      c.keys + "\x1b");
  expect_unchanged();
  const KeyWait& pause = *fake.waits_in(c.message_window).back();
  EXPECT_EQ(value_after(pause, c.message_row, c.message), "");
  ASSERT_EQ(menus_after_first().size(), 1u);
  EXPECT_EQ(menus_after_first()[0]->shot.text_at(25, 61, 17), PROMPT);
}

INSTANTIATE_TEST_SUITE_P(Answers, RefusalTest, ::testing::ValuesIn(REFUSAL_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeTest, DuplicateSerialsAreDeletedFirstInIndexOrderThenTheOther) {
  add_note("DUP", "500", "67", "4");   // at 75
  add_note("DUP", "1000", "68", "5");  // at 100
  std::vector<Registered> all = notes();
  std::vector<Registered> dups;
  for (const Registered& n : all)
    if (n.key == "DUP") dups.push_back(n);
  ASSERT_EQ(dups.size(), 2u);

  run_menu(
      "X"
      "dup\r"
      " "
      "\x1b");
  std::vector<Registered> after_one = notes();
  EXPECT_EQ(after_one.size(), all.size() - 1);
  EXPECT_EQ(std::count(after_one.begin(), after_one.end(), dups[0]), 0) << "the first went";
  EXPECT_EQ(std::count(after_one.begin(), after_one.end(), dups[1]), 1);

  run_menu(
      "X"
      "DUP\r"
      " "
      "\x1b");
  EXPECT_EQ(notes(), before);
  EXPECT_EQ(data_bytes(files()).size(), data_before.size() + 2 * NOTE_RECORD_SIZE);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
}

TEST_F(ChangeTest, DuplicateSerialsAreUpdatedFirstInIndexOrder) {
  add_note("DUP", "500", "67", "4");
  add_note("DUP", "1000", "68", "5");
  std::vector<Registered> dups;
  for (const Registered& n : notes())
    if (n.key == "DUP") dups.push_back(n);
  ASSERT_EQ(dups.size(), 2u);

  run_menu(
      "U"
      "DUP\r"
      "Y"
      "111"
      "Y"
      " "
      "\x1b");
  EXPECT_EQ(value_after(*fake.waits_in("update note").at(0), 4, "2. Value = "),
            dups[0].note.face_value);
  std::vector<Registered> after = notes();
  EXPECT_EQ(std::count(after.begin(), after.end(), dups[0]), 0) << "the first was replaced";
  EXPECT_EQ(std::count(after.begin(), after.end(), dups[1]), 1);
  EXPECT_EQ(after.size(), before.size() + 2);
  EXPECT_EQ(note_of(after, "DUP").note, (NoteFields{"DUP", "25", "67", "1"}))
      << "the replacement, newest, is first of the two";
}

TEST_F(ChangeTest, AnUpdateOfARecordThatIsNotWholeInTheFileShowsEmptyFields) {
  // BBB's record at 25 cut off, then cut short, after an update dialog has
  // left AAA in the note buffer.
  for (size_t length : {25u, 40u}) {
    SCOPED_TRACE(length);
    fake.waits.clear();
    std::vector<uint8_t> cut(data_before.begin(), data_before.begin() + length);
    files().put_file(NOTE_DATA_FILE, cut);
    run_menu(
        "U"
        "AAA\r"
        "N "
        "U"
        "BBB\r"
        "N "
        "\x1b");
    std::vector<const KeyWait*> shown = fake.waits_in("update note");
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_EQ(value_after(*shown[0], 2, "1. Serial Number= "), "AAA");
    EXPECT_EQ(value_after(*shown[2], 2, "1. Serial Number= "), "");
    EXPECT_EQ(value_after(*shown[2], 4, "2. Value = "), "");
    EXPECT_EQ(value_after(*shown[2], 6, "3. Year = "), "");
    EXPECT_EQ(value_after(*shown[2], 8, "5. Month = "), "");
    EXPECT_EQ(data_bytes(files()), cut);
  }
}

TEST_F(ChangeTest, AYesToANoteThatCouldNotBeReadAdjustsNothing) {
  // BBB's record is cut off: saying yes to its empty fields must not store
  // a note without a serial in place of the registered one.
  std::vector<uint8_t> cut(data_before.begin(), data_before.begin() + 25);
  files().put_file(NOTE_DATA_FILE, cut);
  run_menu(
      "U"
      "BBB\r"
      "Y "
      "\x1b");
  std::vector<const KeyWait*> shown = fake.waits_in("update note");
  ASSERT_EQ(shown.size(), 2u);
  EXPECT_TRUE(shown[1]->shot.text_at(18, 14, 45).find("Record not adjusted") != std::string::npos)
      << shown[1]->shot.text_at(18, 14, 45);
  EXPECT_TRUE(fake.waits_in("face").empty()) << "no choice window opens";
  EXPECT_EQ(files().file_bytes(NOTE_INDEX_FILE), index_before);
  EXPECT_EQ(data_bytes(files()), cut);
}

// The windows in the order they waited, each with its shadow and cursor
// options as "name 08".
std::vector<std::string> looks(const DialogPlatform& fake) {
  std::vector<std::string> out;
  const KeyWait* last = nullptr;
  for (const KeyWait& w : fake.waits) {
    if (last != nullptr && last->window == w.window) continue;
    char look[8];
    std::snprintf(look, sizeof look, " %02X", w.look);
    out.push_back(w.window + look);
    last = &w;
  }
  return out;
}

struct LookCase {
  const char* name;
  std::string keys;
  std::vector<std::string> looks;
};
const LookCase LOOK_CASES[] = {
    {"delete_after_the_main_menu", "XZZZ\r \x1b", {"menu 08", "delete 08", "menu 08"}},
    {"delete_after_an_entry",
     "E\rXZZZ\r \x1b",
     {"menu 08", "serial 80", "menu 80", "delete 80", "menu 80"}},
    {"delete_after_a_failed_update_lookup",
     "UZZZ\r XZZZ\r \x1b",
     {"menu 08", "update 88", "menu 88", "delete 88", "menu 88"}},
    {"delete_after_a_refused_update",
     "UAAA\rN XZZZ\r \x1b",
     {"menu 08", "update 88", "update note 80", "menu 80", "delete 80", "menu 80"}},
    {"entry_after_a_completed_update",
     "UAAA\rY111Y E\r\x1b",
     {"menu 08", "update 88", "update note 80", "face 80", "year 80", "month 80", "check 80",
      "menu 80", "serial 80", "menu 80"}},
};

void PrintTo(const LookCase& c, std::ostream* out) { *out << c.name; }

class LookTest : public ChangeTest, public ::testing::WithParamInterface<LookCase> {};

TEST_P(LookTest, EachWindowOpensWithTheOptionsTheDialogsBeforeItLeft) {
  const LookCase& c = GetParam();
  run_menu(c.keys);
  EXPECT_EQ(looks(fake), c.looks);
  // What the screen shows agrees: a shadow right of the window, and the
  // cursor hidden, exactly when the options say so.
  for (const KeyWait& w : fake.waits) {
    if (w.window == "screen") continue;
    SCOPED_TRACE(w.window);
    const WindowPlace& r = w.current;
    bool shadow = w.shot.attr_at(r.top + 1, r.left + r.width) == 0x00 &&
                  w.shot.attr_at(r.top + r.height, r.left + 2) == 0x00;
    EXPECT_EQ(shadow, (w.look & WO_SHADOW_RIGHT) != 0);
    EXPECT_EQ((w.shot.cursor_shape & CURSOR_HIDDEN) != 0, (w.look & WO_HIDE_CURSOR) != 0);
  }
}

INSTANTIATE_TEST_SUITE_P(Scripts, LookTest, ::testing::ValuesIn(LOOK_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ChangeTest, TheMenuTakesLowerCaseAndReopensOnAnyOtherKey) {
  run_menu(
      "Q1\r \0\x12"s
      "\0\x48"s
      "e\r"
      "xZZZ\r "
      "uZZZ\r "
      "\x1b");
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "serial", "menu", "delete",
                                                          "menu", "update", "menu"}));
  // One menu window per key: Q, 1, Enter, blank, two codes each for two
  // extended keys, then e.
  EXPECT_EQ(fake.waits_in("menu").size() - 3, 9u);
  expect_unchanged();
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u);
  const KeyWait& menu = *fake.waits_in("menu").at(0);
  EXPECT_EQ(interior_row(menu, 2), "   E  (Enter Note Information)");
  EXPECT_EQ(interior_row(menu, 4), "   X  (Delete a Note)");
  EXPECT_EQ(interior_row(menu, 6), "   U  (Update a Note)");
  EXPECT_EQ(interior_row(menu, 8), "   ESC  (Quit)");
}

TEST_F(ChangeTest, EveryWindowShowsItsTitleOnTheFrameInYellow) {
  run_menu(
      "EAB\r111Y \r"
      "XZZZ\r "
      "UAB\rY111N "
      "\x1b");
  std::vector<std::string> seen;
  for (const KeyWait& w : fake.waits) {
    ASSERT_NE(w.window, "?") << "a window with another place or title";
    if (w.window == "screen") continue;
    if (std::find(seen.begin(), seen.end(), w.window) == seen.end()) seen.push_back(w.window);
    const WindowPlace& r = w.current;
    std::string frame = w.shot.text_at(r.top, r.left + 1, r.width - 2);
    std::string title;
    for (const DialogWindow& d : DIALOG_WINDOWS)
      if (w.window == d.name) title = d.title;
    size_t at = frame.find(title);
    ASSERT_NE(at, std::string::npos);
    for (size_t i = 0; i < frame.size(); ++i) {
      int col = r.left + 1 + static_cast<int>(i);
      bool in_title = i >= at && i < at + title.size();
      EXPECT_EQ(w.shot.attr_at(r.top, col), in_title ? 0x1E : 0x13) << w.window << " " << col;
    }
  }
  EXPECT_EQ(seen.size(), std::size(DIALOG_WINDOWS)) << "every dialog window was seen";
}

}  // namespace
