// Note entry from key scripts: the serial typed, the three choice windows,
// Check Data and what is stored, byte for byte.
#include <string>
#include <vector>

#include "notes/notes_fixture.h"

namespace {

using namespace std::string_literals;

// One note typed at the serial prompt through to the key after the answer.
std::string entry_keys(const std::string& serial, const std::string& choices,
                       const std::string& answer = "Y") {
  return serial + "\r" + choices + answer + " ";
}
// The entry menu's E, the notes, Enter alone, and ESC.
std::string entry_run(const std::string& notes) { return "E" + notes + "\r" + "\x1b"; }

// `label` centred on the interior's width, `value` straight after it,
// trailing blanks cut as interior_row cuts them.
std::string centred_label(const std::string& label, const std::string& value, int width = 43) {
  std::string text =
      std::string(static_cast<size_t>(width - static_cast<int>(label.size())) / 2, ' ') + label +
      value;
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// The value Check Data showed after `label`, for each note in turn.
std::vector<std::string> shown_values(const DialogPlatform& fake, int row, const char* label) {
  std::vector<std::string> values;
  std::vector<const KeyWait*> waits = fake.waits_in("check");
  // Two waits per note: the answer and the key after the message.
  for (size_t i = 0; i < waits.size(); i += 2) {
    std::string text = interior_row(*waits[i], row);
    size_t at = text.find(label);
    values.push_back(at == std::string::npos ? "<no label>" : text.substr(at + strlen(label)));
  }
  return values;
}

struct ChoiceCase {
  std::string keys;  // face value, issue year and issue month keys
  NoteFields stored;
};

TEST_F(NotesTest, EveryChoiceKeyAndAnyOtherKeyStoreTheirText) {
  // Serials in typing order, so that index order is entry order.
  const std::vector<ChoiceCase> cases = {
      {"111", {"N01", "25", "67", "1"}},
      {"222", {"N02", "50", "68", "2"}},
      {"333", {"N03", "75", "69", "3"}},
      {"444", {"N04", "100", "70", "4"}},
      {"5Q5", {"N05", "200", "70", "5"}},
      {"6q6", {"N06", "500", "70", "6"}},
      {"707", {"N07", "1000", "70", "7"}},
      {"8\r8", {"N08", "5000", "70", "8"}},
      {"9 9", {"N09", "10000", "70", "9"}},
      {"X1A", {"N10", "10000", "67", "10"}},
      {"x2B", {"N11", "10000", "68", "11"}},
      {"03C", {"N12", "10000", "69", "12"}},
      {"\x1b"
       "4a",
       {"N13", "10000", "70", "10"}},
      {"11b", {"N14", "25", "67", "11"}},
      {"11c", {"N15", "25", "67", "12"}},
      {"110", {"N16", "25", "67", "12"}},
      {"11Z", {"N17", "25", "67", "12"}},
      {"11D", {"N18", "25", "67", "12"}},
      {"11\r", {"N19", "25", "67", "12"}},
  };
  std::string typed;
  for (const ChoiceCase& c : cases) typed += entry_keys(c.stored.serial, c.keys);
  run_menu(entry_run(typed));

  std::vector<Registered> stored = notes();
  ASSERT_EQ(stored.size(), cases.size());
  std::vector<std::string> serials, faces, years, months;
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].stored.serial);
    EXPECT_EQ(stored[i].note, cases[i].stored);
    EXPECT_EQ(stored[i].rec_pos, static_cast<int32_t>(i) * NOTE_RECORD_SIZE);
    serials.push_back(cases[i].stored.serial);
    faces.push_back(cases[i].stored.face_value);
    years.push_back(cases[i].stored.issue_year);
    months.push_back(cases[i].stored.issue_month);
  }
  EXPECT_EQ(data_length(), cases.size() * NOTE_RECORD_SIZE);
  // Check Data showed each note as it was then stored: no dollar sign, two
  // digits for the year, no leading zero for the month.
  EXPECT_EQ(shown_values(fake, 2, "Serial Number= "), serials);
  EXPECT_EQ(shown_values(fake, 4, "Value = "), faces);
  EXPECT_EQ(shown_values(fake, 6, "Year = "), years);
  EXPECT_EQ(shown_values(fake, 8, "Month = "), months);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
}

TEST_F(NotesTest, AnEntryStacksItsWindowsUpToFiveAtCheckDataAndClosesThemAll) {
  run_menu(entry_run(entry_keys("AB", "111")));
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "serial", "face", "year", "month",
                                                          "check", "serial", "menu"}));
  const std::vector<std::pair<std::string, int>> stacked = {
      {"serial", 1}, {"face", 2}, {"year", 3}, {"month", 4}, {"check", 5}};
  for (const auto& [name, windows] : stacked) {
    SCOPED_TRACE(name);
    for (const KeyWait* wait : fake.waits_in(name)) {
      EXPECT_EQ(wait->windows, windows);
      // No shadow and no cursor in any window of the entry.
      EXPECT_EQ(wait->look, WO_HIDE_CURSOR);
      EXPECT_TRUE(wait->shot.cursor_shape & CURSOR_HIDDEN);
      const WindowPlace& w = wait->current;
      EXPECT_NE(wait->shot.attr_at(w.top + 1, w.left + w.width), 0x00) << "no shadow";
      EXPECT_NE(wait->shot.attr_at(w.top + w.height, w.left + 2), 0x00) << "no shadow";
    }
  }
  EXPECT_EQ(current_window_place().stacked, 0);
  EXPECT_EQ(fake.heap_blocks_in_use(), 0u) << "every save-under buffer given back";
  EXPECT_EQ(fake.stdout_bytes, "") << "no halt";
}

TEST_F(NotesTest, TheSerialPromptWaitsRightOfItsTextAndEchoesNoFurtherThanTwelve) {
  run_menu(entry_run(entry_keys("abcdefghijklmnop", "111")));
  std::vector<const KeyWait*> serial = fake.waits_in("serial");
  ASSERT_EQ(serial.size(), 16u + 1u + 1u);  // the keys, Enter, the next serial's Enter
  const KeyWait& first = *serial.front();
  EXPECT_EQ(interior_row(first, 2), " Enter Note Serial Number:");
  EXPECT_EQ(interior_row(first, 6), centred_label("    ENTER key to exit ", ""));
  EXPECT_EQ(first.shot.cursor_row, 7);
  EXPECT_EQ(first.shot.cursor_col, 20 + 1 + 26);
  // The line echoes as typed; the keys past twelve are neither kept nor shown.
  EXPECT_EQ(interior_row(*serial[16], 2), " Enter Note Serial Number: abcdefghijkl");
  EXPECT_EQ(shown_values(fake, 2, "Serial Number= "), std::vector<std::string>{"ABCDEFGHIJKL"});
  ASSERT_EQ(notes().size(), 1u);
  EXPECT_EQ(notes()[0].key, "ABCDEFGHIJKL");
  // The serial window of the next note opens empty.
  EXPECT_EQ(interior_row(*serial.back(), 2), " Enter Note Serial Number:");
}

TEST_F(NotesTest, SerialsAreStoredInUpperCaseAndOtherCharactersAsTyped) {
  run_menu(entry_run(entry_keys("ab-c 9/z", "111")));
  EXPECT_EQ(shown_values(fake, 2, "Serial Number= "), std::vector<std::string>{"AB-C 9/Z"});
  EXPECT_EQ(notes(), (std::vector<Registered>{{"AB-C 9/Z", 0, {"AB-C 9/Z", "25", "67", "1"}}}));
}

TEST_F(NotesTest, StoredRecordsKeepTheBytesBehindEachNul) {
  run_menu(entry_run(entry_keys("ABCDEFGHIJKL", "91C") + entry_keys("XY", "145")));
  ASSERT_EQ(data_length(), 50u);
  // A twelve-character serial fills its field, its NUL in the thirteenth byte.
  EXPECT_EQ(record_bytes(files(), 0),
            "ABCDEFGHIJKL\0"s
            "10000\0"s
            "67\0"s
            "12\0"s);
  // A shorter note through the same buffer leaves the longer one's tail.
  EXPECT_EQ(record_bytes(files(), 25),
            "XY\0DEFGHIJKL\0"s
            "25\0"
            "00\0"s
            "70\0"s
            "5\0\0"s);
  EXPECT_EQ(notes()[1].note, (NoteFields{"XY", "25", "70", "5"}));
}

TEST_F(NotesTest, EnterAloneAtTheSerialPromptLeavesAtOnce) {
  run_menu(entry_run(""));
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "serial", "menu"}));
  EXPECT_EQ(data_length(), 0u);
  EXPECT_TRUE(notes().empty());
}

struct AnswerCase {
  const char* name;
  std::string answer;  // the key or keys pressed at Check Data
  bool stored;
};

void PrintTo(const AnswerCase& c, std::ostream* out) { *out << c.name; }

class CheckDataAnswerTest : public NotesTest, public ::testing::WithParamInterface<AnswerCase> {};

TEST_P(CheckDataAnswerTest, OnlyYStoresTheNoteAndTheMessageSaysWhich) {
  const AnswerCase& c = GetParam();
  // The key after the message is the serial window's Enter when the answer
  // was an extended key, whose second code the pause takes.
  bool extended = c.answer[0] == '\0';
  std::string keys = "E" + "AB\r"s + "111" + c.answer + (extended ? "" : " ") + "\r" + "\x1b";
  run_menu(keys);

  std::vector<const KeyWait*> check = fake.waits_in("check");
  ASSERT_EQ(check.size(), 2u) << "the answer, then the pause";
  const KeyWait& pause = *check[1];
  EXPECT_EQ(interior_row(pause, 13),
            centred_label(c.stored ? "Record added to File!" : "Record not added to file!", ""));
  EXPECT_EQ(pause.shot.attr_at(23, 30), 0x1F);
  EXPECT_EQ(pause.shot.text_at(25, 61, 17), "press any key ...");
  EXPECT_EQ(interior_row(*check[0], 11), centred_label("Is this record O.K.? (Y or N)", ""));
  EXPECT_EQ(interior_row(*check[0], 13), "") << "no message before the answer";
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "serial", "face", "year", "month",
                                                          "check", "serial", "menu"}));
  EXPECT_EQ(data_length(), c.stored ? 25u : 0u);
  EXPECT_EQ(notes().size(), c.stored ? 1u : 0u);
  // The pause's prompt stays on the last row after the windows close.
  EXPECT_EQ(fake.waits_in("serial").back()->shot.text_at(25, 61, 17), "press any key ...");
}

const AnswerCase ANSWER_CASES[] = {
    {"upper_y", "Y", true},  {"lower_y", "y", true},   {"upper_n", "N", false},
    {"lower_n", "n", false}, {"enter", "\r", false},   {"escape", "\x1b", false},
    {"blank", " ", false},   {"f1", "\0\x3B"s, false}, {"shift_f6_gives_y", "\0Y"s, false},
};
INSTANTIATE_TEST_SUITE_P(Answers, CheckDataAnswerTest, ::testing::ValuesIn(ANSWER_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

// A data file whose length cannot be learnt: the register adds nothing, and
// the entry says why across the screen before its own message.
TEST_F(NotesTest, ADataFileThatCannotBeSoughtShowsSeekErrorAndAddsNothing) {
  FaultyFileIo faulty(files());
  SeamSwap seam(faulty, files());
  faulty.inject(IoCall::LENGTH, 1, FaultMode::FAIL);
  run_menu(entry_run(entry_keys("AAA", "111")));
  ASSERT_EQ(faulty.faults_delivered(), 1);
  EXPECT_EQ(faulty.count(IoCall::WRITE), 0);
  EXPECT_TRUE(notes().empty());

  std::vector<const KeyWait*> check = fake.waits_in("check");
  ASSERT_EQ(check.size(), 2u) << "the answer, then the pause";
  const KeyWait& pause = *check[1];
  // Centred on row 15 across the screen, in the colours already there.
  const std::string message = "Seek Error - data file";
  EXPECT_EQ(pause.shot.text_at(15, 30, static_cast<int>(message.size())), message);
  EXPECT_EQ(check[0]->shot.text_at(15, 30, static_cast<int>(message.size())).find("Seek"),
            std::string::npos)
      << "not before the answer";
  for (int col = 30; col < 30 + static_cast<int>(message.size()); ++col)
    EXPECT_EQ(pause.shot.attr_at(15, col), check[0]->shot.attr_at(15, col)) << col;
  EXPECT_EQ(interior_row(pause, 13), centred_label("Record not added to file!", ""));
}

TEST_F(NotesTest, AnExtendedKeyAtAChoiceWindowPicksTheLastChoiceAndPassesItsScanCodeOn) {
  // At the face value window the scan code 0x31 becomes the year's 1; at the
  // month window the scan code 0x59 (Shift F6) is Check Data's Y.
  run_menu(entry_run("A\r"s + "\0\x31"s + "3" + "Y" + " " +  //
                     "B\r"s + "11" + "\0\x59"s + " "));
  EXPECT_EQ(notes(), (std::vector<Registered>{{"A", 0, {"A", "10000", "67", "3"}},
                                              {"B", 25, {"B", "25", "67", "12"}}}));
  // Each window waited for one code: no window was skipped or shown twice.
  EXPECT_EQ(fake.window_flow(),
            (std::vector<std::string>{"menu", "serial", "face", "year", "month", "check", "serial",
                                      "face", "year", "month", "check", "serial", "menu"}));
  EXPECT_EQ(fake.waits_in("year").size(), 2u);
}

TEST_F(NotesTest, CheckDataShowsEachValueStraightAfterItsCentredLabel) {
  run_menu(entry_run(entry_keys("SN-7", "74B")));
  std::vector<const KeyWait*> check = fake.waits_in("check");
  ASSERT_FALSE(check.empty());
  const KeyWait& wait = *check[0];
  EXPECT_EQ(interior_row(wait, 2), centred_label("Serial Number= ", "SN-7"));
  EXPECT_EQ(interior_row(wait, 4), centred_label("Value = ", "1000"));
  EXPECT_EQ(interior_row(wait, 6), centred_label("Year = ", "70"));
  EXPECT_EQ(interior_row(wait, 8), centred_label("Month = ", "11"));
  for (int row : {1, 3, 5, 7, 9, 10, 12, 13}) EXPECT_EQ(interior_row(wait, row), "") << row;
  // The values keep the window's colours.
  EXPECT_EQ(wait.shot.attr_at(12, 13 + 14 + 15), 0x1F);
}

TEST_F(NotesTest, ChoiceWindowsShowTheirLines) {
  run_menu(entry_run(entry_keys("AB", "111")));
  const KeyWait& face = *fake.waits_in("face").at(0);
  EXPECT_EQ(interior_row(face, 2), " 1)  $25           6)  $500");
  EXPECT_EQ(interior_row(face, 8), " 4)  $100          9)  $10000");
  EXPECT_EQ(interior_row(face, 10), " 5)  $200");
  const KeyWait& year = *fake.waits_in("year").at(0);
  EXPECT_EQ(interior_row(year, 2), " 1)  1967");
  EXPECT_EQ(interior_row(year, 8), " 4)  1970");
  const KeyWait& month = *fake.waits_in("month").at(0);
  EXPECT_EQ(interior_row(month, 2), " 1)  January         7)  July");
  EXPECT_EQ(interior_row(month, 12), " 6)  June            C)  December");
}

}  // namespace
