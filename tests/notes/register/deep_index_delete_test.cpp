// The Delete a Note dialog on a register whose index is eight levels deep:
// a deletion the index refuses (its rebalancing would need a ninth level)
// is told as not made and changes neither file; one the index lets through
// is told as made.
#include <algorithm>
#include <cctype>
#include <string>
#include <vector>

#include "notes/notes_fixture.h"
#include "support/deep_tree_file.h"

namespace {

const char* const PROMPT = "press any key ...";
const Rect MENU_AND_SHADOW = {5, 14, 12, 44};

struct DeepDeleteCase {
  const char* name;
  void (*shape)(DeepTreeFile&);
  int depth, entry;  // the spine entry whose serial is typed
  bool deleted;
  const char* message;
};

const DeepDeleteCase DEEP_DELETE_CASES[] = {
    // The successor of the spine's 6-character key at depth 6 is 99
    // characters long and does not fit in its place; every node above is
    // full.
    {"successor_would_split_up_to_the_root", [](DeepTreeFile& tree) { tree.spine[6].push_back(6); },
     6, 9, false, "Note not deleted!"},
    // The spine's leaf would take a longer entry from the full leaf beside
    // it in place of a 6-character separator in a full parent.
    {"rotation_would_split_up_to_the_root",
     [](DeepTreeFile& tree) {
       tree.spine[7].assign(5, 99);
       tree.spine[6].insert(tree.spine[6].begin(), 6);
       tree.full_leaves.insert({6, 1});
     },
     7, 0, false, "Note not deleted!"},
    // The root's first entry: only merges follow, so it goes ahead.
    {"merges_only", [](DeepTreeFile&) {}, 0, 0, true, "Note Deleted!"},
};

void PrintTo(const DeepDeleteCase& c, std::ostream* out) { *out << c.name; }

class DeepIndexDeleteTest : public NotesTest, public ::testing::WithParamInterface<DeepDeleteCase> {
 protected:
  // The tree as notes.idx and a notes.dat holding a record at each position
  // it names, put in place before the register opens with its start check.
  void SetUp() override {
    tree.fill = 'X';
    tree.position_step = NOTE_RECORD_SIZE;
    GetParam().shape(tree);
    index_before = tree.bytes();
    for (const WalkedEntry& e : tree.keys()) {
      NoteRecord record;
      fill_field(record.serial, e.first.substr(0, SERIAL_MAX).c_str());
      fill_field(record.face_value, "25");
      fill_field(record.issue_year, "67");
      fill_field(record.issue_month, "1");
      ASSERT_EQ(data_before.size(), static_cast<size_t>(e.second));
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&record);
      data_before.insert(data_before.end(), bytes, bytes + sizeof record);
    }
    files().put_file(NOTE_INDEX_FILE, index_before);
    files().put_file(NOTE_DATA_FILE, data_before);
    NotesTest::SetUp();
  }

  // Every entry of the open index with its record position.
  std::vector<WalkedEntry> entries() {
    std::vector<WalkedEntry> found;
    for (const Registered& n : notes()) found.emplace_back(n.key, n.rec_pos);
    return found;
  }

  DeepTreeFile tree;
  std::vector<uint8_t> index_before, data_before;
};

TEST_P(DeepIndexDeleteTest, TheMessageSaysWhetherTheNoteWasDeleted) {
  const DeepDeleteCase& c = GetParam();
  ASSERT_EQ(tree.levels, MAX_LEVELS);
  const std::string serial = tree.spine_key(c.depth, c.entry);
  std::vector<WalkedEntry> expected = tree.keys();
  if (c.deleted) std::erase_if(expected, [&](const WalkedEntry& e) { return e.first == serial; });
  ASSERT_EQ(expected.size(), tree.keys().size() - (c.deleted ? 1 : 0));

  // Typed in lower case: the prompt upper-cases it.
  std::string typed = serial;
  std::transform(typed.begin(), typed.end(), typed.begin(),
                 [](unsigned char ch) { return static_cast<char>(std::tolower(ch)); });
  run_menu("X" + typed + "\r" + " " + "\x1b");
  EXPECT_EQ(fake.window_flow(), (std::vector<std::string>{"menu", "delete", "menu"}));

  const KeyWait& pause = *fake.waits_in("delete").back();
  std::string message = c.message;
  EXPECT_EQ(pause.shot.text_at(15, 1, 80),
            std::string(29, ' ') + message + std::string(80 - 29 - message.size(), ' '));
  for (int col = 30; col < 30 + static_cast<int>(message.size()); ++col)
    EXPECT_EQ(pause.shot.attr_at(15, col), 0xF0) << col;
  EXPECT_EQ(pause.shot.text_at(25, 61, 17), PROMPT);
  // The message goes with the dialog.
  std::vector<const KeyWait*> menus = fake.waits_in("menu");
  ASSERT_EQ(menus.size(), 2u);
  EXPECT_TRUE(blank_outside(menus[1]->shot, {MENU_AND_SHADOW}));

  EXPECT_EQ(entries(), expected);
  EXPECT_EQ(data_bytes(files()), data_before);
  EXPECT_TRUE(index_check(NOTE_INDEX_FILE).empty());
  if (!c.deleted) {
    EXPECT_TRUE(files().file_bytes(NOTE_INDEX_FILE) == index_before) << "notes.idx changed";
  }
}

INSTANTIATE_TEST_SUITE_P(Shapes, DeepIndexDeleteTest, ::testing::ValuesIn(DEEP_DELETE_CASES),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
