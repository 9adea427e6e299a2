// The full-screen start judges the register as a whole before anything is
// shown: an index whose nodes are each sound but whose links do not make one
// tree ends the run with the index read report, and entries that name
// records notes.dat does not wholly hold end it with a line sending the user
// to the check. Either way nothing is written.
#include <cstring>
#include <functional>

#include "notes/notes_fixture.h"

namespace {

struct LinkedEntry {
  std::string key;
  int32_t rec_pos = 0;
  int32_t child = NO_NODE;
};

IndexNode node_of(int32_t own_pos, int32_t first_child, const std::vector<LinkedEntry>& entries) {
  IndexNode node;
  std::memset(&node, 0, sizeof node);
  node.own_pos = own_pos;
  node.first_child = first_child;
  int off = 0;
  for (const LinkedEntry& e : entries) {
    std::memcpy(node.entries + off, &e.child, 4);
    std::memcpy(node.entries + off + 4, &e.rec_pos, 4);
    std::memcpy(node.entries + off + 8, e.key.c_str(), e.key.size() + 1);
    off += ENTRY_OVERHEAD + static_cast<int>(e.key.size());
  }
  node.used = static_cast<int16_t>(off);
  return node;
}

constexpr int32_t node_at(int k) { return HEADER_SIZE + NODE_SIZE * k; }

std::vector<uint8_t> index_bytes(const IndexNode& root, int16_t height, int32_t free_head,
                                 const std::vector<IndexNode>& nodes) {
  IndexHeader header;
  std::memset(&header, 0, sizeof header);
  header.root = root;
  header.height = height;
  header.free_head = free_head;
  std::vector<uint8_t> bytes(HEADER_SIZE + NODE_SIZE * nodes.size());
  std::memcpy(bytes.data(), &header, HEADER_SIZE);
  for (size_t k = 0; k < nodes.size(); ++k)
    std::memcpy(bytes.data() + node_at(static_cast<int>(k)), &nodes[k], NODE_SIZE);
  return bytes;
}

std::string two_letters(int n) {
  return {static_cast<char>('A' + n / 26), static_cast<char>('A' + n % 26)};
}

// Eight levels in eight nodes: every link of every internal node leads to
// the one node of the level below, so that a walk that followed the links
// would give 92^7 copies of the leaf's entries. Each node is sound alone.
std::vector<uint8_t> index_whose_links_all_meet() {
  std::vector<LinkedEntry> entries;
  for (int n = 0; n < 92; ++n) entries.push_back({two_letters(n), 0});
  auto level = [&](int32_t own, int32_t below) {
    std::vector<LinkedEntry> linked = entries;
    for (LinkedEntry& e : linked) e.child = below;
    return node_of(own, below, linked);
  };
  std::vector<IndexNode> nodes;
  for (int k = 0; k < 6; ++k) nodes.push_back(level(node_at(k), node_at(k + 1)));
  nodes.push_back(node_of(node_at(6), NO_NODE, entries));
  return index_bytes(level(0, node_at(0)), 8, NO_NODE, nodes);
}

// "KAA", "KAB", ...
std::string leaf_key(int n) {
  std::string key = "K";
  key += two_letters(n);
  return key;
}

// A root over four leaves of three entries each, the record positions
// 0, 25, ... in key order, and one free node.
struct SmallTree {
  IndexNode root;
  std::vector<IndexNode> nodes;  // four leaves, then the free node
  int32_t free_head = node_at(4);
  int16_t height = 2;

  SmallTree() {
    std::vector<LinkedEntry> separators;
    for (int leaf = 0; leaf < 4; ++leaf) {
      std::vector<LinkedEntry> entries;
      for (int e = 0; e < 3; ++e) {
        int n = leaf * 4 + e;
        entries.push_back({leaf_key(n), n * NOTE_RECORD_SIZE});
      }
      nodes.push_back(node_of(node_at(leaf), NO_NODE, entries));
      if (leaf < 3) {
        int n = leaf * 4 + 3;
        separators.push_back({leaf_key(n), n * NOTE_RECORD_SIZE, node_at(leaf + 1)});
      }
    }
    root = node_of(0, node_at(0), separators);
    nodes.push_back(node_of(NO_NODE, FREE_MARK, {}));
  }
  std::vector<uint8_t> bytes() const { return index_bytes(root, height, free_head, nodes); }
};

void set_child(IndexNode& node, int entry, int32_t child) {
  int off = 0;
  for (int e = 0; e < entry; ++e)
    off += ENTRY_OVERHEAD +
           static_cast<int>(std::strlen(reinterpret_cast<const char*>(node.entries + off + 8)));
  std::memcpy(node.entries + off, &child, 4);
}

class RegisterStartCheckTest : public ::testing::Test {
 protected:
  // A notes.dat of `data_bytes` bytes, a record at each whole position,
  // beside the index.
  void lay_out(const std::vector<uint8_t>& index, size_t data_bytes) {
    std::vector<uint8_t> data(data_bytes, 0);
    for (size_t at = 0; at + NOTE_RECORD_SIZE <= data_bytes; at += NOTE_RECORD_SIZE)
      std::memcpy(data.data() + at, "S", 1);
    files.put_file(NOTE_DATA_FILE, data);
    files.put_file(NOTE_INDEX_FILE, index);
  }
  // The exit status, or -1 when open_note_files returned; the files must be
  // as they were either way.
  int open_status() {
    std::vector<uint8_t> data = files.file_bytes(NOTE_DATA_FILE);
    std::vector<uint8_t> index = files.file_bytes(NOTE_INDEX_FILE);
    int status = -1;
    try {
      open_note_files();
    } catch (const ProcessExit& exit) {
      status = exit.status;
    }
    EXPECT_EQ(files.file_bytes(NOTE_DATA_FILE), data);
    EXPECT_EQ(files.file_bytes(NOTE_INDEX_FILE), index);
    files.close_all();
    reset_register_modules();
    return status;
  }
  static std::string read_report(int32_t position) {
    return "\r\n  ERROR WHILE READING FILE - Record Number " + std::to_string(position) + "\r\n";
  }

  InMemoryRegister register_files;
  ScopedFakePlatform fake;
  MemoryFileIo& files = register_files.files;
};

TEST_F(RegisterStartCheckTest, ASoundRegisterOpens) {
  lay_out(SmallTree().bytes(), 16 * NOTE_RECORD_SIZE);
  EXPECT_EQ(index_check(NOTE_INDEX_FILE), std::vector<std::string>{});
  EXPECT_EQ(open_status(), -1);
  EXPECT_EQ((*fake).stdout_bytes, "");
}

TEST_F(RegisterStartCheckTest, LinksThatDoNotMakeOneTreeEndTheStartWithTheReadReport) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>()> index;
    int32_t reported;  // the node the report names: where the first problem shows
  };
  const Case cases[] = {
      // The leaf's keys come back under the first key above it, in node 5.
      {"every link of a level leads to one node", index_whose_links_all_meet, node_at(5)},
      {"a link changed to the leaf before",
       [] {
         SmallTree t;
         set_child(t.root, 1, node_at(1));
         return t.bytes();
       },
       node_at(1)},
      {"a leaf's key below the separator before it",
       [] {
         SmallTree t;
         t.nodes[2] = node_of(node_at(2), NO_NODE, {{"KAC", 200}, {"KAJ", 225}, {"KAK", 250}});
         return t.bytes();
       },
       node_at(2)},
      {"a node of the tree on the free list",
       [] {
         SmallTree t;
         t.free_head = node_at(2);
         return t.bytes();
       },
       node_at(2)},
      {"a free list in a circle",
       [] {
         SmallTree t;
         t.nodes[4].own_pos = node_at(4);
         return t.bytes();
       },
       node_at(4)},
      {"a node neither in the tree nor free",
       [] {
         SmallTree t;
         t.free_head = NO_NODE;
         return t.bytes();
       },
       node_at(4)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    lay_out(c.index(), 16 * NOTE_RECORD_SIZE);
    (*fake).stdout_bytes.clear();
    EXPECT_EQ(open_status(), 1);
    EXPECT_EQ((*fake).stdout_bytes, read_report(c.reported));
  }
}

TEST_F(RegisterStartCheckTest, AnEntryNamingARecordNotWhollyInTheDataFileEndsTheStart) {
  const std::string damaged =
      "savnotes: the register is damaged: notes.idx names records that notes.dat does not "
      "hold; run savnotes --check to see what is wrong";
  struct Case {
    const char* name;
    size_t data_bytes;
    int32_t last_rec_pos;  // of the last entry, KAO
    bool opens;
  };
  const Case cases[] = {
      {"every record whole, a torn one after them", 15 * NOTE_RECORD_SIZE + 7, 14 * 25, true},
      {"the last record a byte short", 15 * NOTE_RECORD_SIZE - 1, 14 * 25, false},
      {"notes.dat from an older backup", 8 * NOTE_RECORD_SIZE, 14 * 25, false},
      {"an empty notes.dat", 0, 14 * 25, false},
      {"a negative position", 15 * NOTE_RECORD_SIZE, -25, false},
      {"a position inside a record", 15 * NOTE_RECORD_SIZE, 13 * 25 + 10, false},
      {"a position past 2 GiB less a record", 15 * NOTE_RECORD_SIZE, INT32_MAX - 10, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SmallTree t;
    t.nodes[3] =
        node_of(node_at(3), NO_NODE, {{"KAM", 12 * 25}, {"KAN", 13 * 25}, {"KAO", c.last_rec_pos}});
    lay_out(t.bytes(), c.data_bytes);
    (*fake).exit_notices.clear();
    if (c.opens) {
      EXPECT_EQ(open_status(), -1);
      EXPECT_TRUE((*fake).exit_notices.empty());
    } else {
      EXPECT_EQ(open_status(), 1);
      EXPECT_EQ((*fake).exit_notices, std::vector<std::string>{damaged});
      EXPECT_EQ((*fake).stdout_bytes, "") << "nothing shows on the screen";
    }
  }
}

}  // namespace
