// Writes the seed corpus of the index fuzzer: small index files built by the
// index itself in memory, each followed by a script that exercises it, and a
// few files broken in one field each. Run it with the corpus folder as its
// argument; it overwrites the files it makes and touches no others.
//
// The input layout and the script's operation codes are those read by
// index_fuzzer.cpp.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include "index/index.h"
#include "index/index_internal.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Script operation codes.
enum : uint8_t {
  OP_WALK = 0,
  OP_FIND = 1,
  OP_INSERT = 2,
  OP_DELETE = 4,
  OP_DELETE_SEEN = 5,
  OP_REOPEN = 6,
  OP_FLUSH = 7,
  OP_FAULT = 8,
  OP_OTHER = 9,
};
constexpr uint8_t KEY_SEEN = 100;
constexpr uint8_t KEY_RUN = 200;

struct ScriptWriter {
  Bytes bytes;
  ScriptWriter& op(uint8_t code) {
    bytes.push_back(code);
    return *this;
  }
  ScriptWriter& key(const std::string& text) {
    bytes.push_back(static_cast<uint8_t>(text.size()));
    bytes.insert(bytes.end(), text.begin(), text.end());
    return *this;
  }
  ScriptWriter& seen(uint8_t pick) {
    bytes.push_back(KEY_SEEN + pick % 100);
    return *this;
  }
  ScriptWriter& run(char letter, uint8_t length) {
    bytes.push_back(KEY_RUN);
    bytes.push_back(static_cast<uint8_t>(letter - 'A'));
    bytes.push_back(length);
    return *this;
  }
  ScriptWriter& byte(uint8_t value) {
    bytes.push_back(value);
    return *this;
  }
};

std::string long_key(int i) { return std::string(92, 'K') + std::to_string(i); }

// Builds an index in memory with `count` keys from make_key, then deletes
// every `delete_every`-th of them (0: none), and returns the closed file.
template <typename MakeKey>
Bytes build_index(int count, MakeKey make_key, int delete_every = 0, int16_t duplicates = 1) {
  MemoryFileIo memory;
  file_io_install(&memory);
  index_reset_module();
  KeyIndex index;
  index_create("seed.idx", index, duplicates);
  for (int i = 0; i < count; ++i) {
    IndexEntry entry;
    std::string key = make_key(i);
    std::memcpy(entry.key, key.c_str(), key.size() + 1);
    entry.rec_pos = i * 25;
    index_insert(entry, index);
  }
  for (int i = 0; delete_every > 0 && i < count; i += delete_every) {
    IndexEntry entry;
    std::string key = make_key(i);
    std::memcpy(entry.key, key.c_str(), key.size() + 1);
    entry.rec_pos = i * 25;
    index_delete(entry, index);
  }
  index_close(index);
  file_io_install(nullptr);
  index_reset_module();
  return memory.file_bytes("seed.idx");
}

Bytes input_of(uint8_t flags, const Bytes& file, const Bytes& script) {
  // The layout gives the file's length in 16 bits.
  if (file.size() > 0xFFFF) {
    std::fprintf(stderr, "a seed file of %zu bytes does not fit the input layout\n", file.size());
    std::exit(1);
  }
  Bytes input{flags, static_cast<uint8_t>(file.size() & 0xFF),
              static_cast<uint8_t>(file.size() >> 8)};
  input.insert(input.end(), file.begin(), file.end());
  input.insert(input.end(), script.begin(), script.end());
  return input;
}

void put16(Bytes& file, size_t at, int16_t value) {
  file[at] = static_cast<uint8_t>(value & 0xFF);
  file[at + 1] = static_cast<uint8_t>((value >> 8) & 0xFF);
}

void put32(Bytes& file, size_t at, int32_t value) {
  for (int i = 0; i < 4; ++i) file[at + i] = static_cast<uint8_t>((value >> (8 * i)) & 0xFF);
}

int32_t get32(const Bytes& file, size_t at) {
  uint32_t value = 0;
  for (int i = 0; i < 4; ++i) value |= static_cast<uint32_t>(file[at + i]) << (8 * i);
  return static_cast<int32_t>(value);
}

// Offsets inside a file: the root node is at 0, free_head at 1024, height
// at 1028; in a node, own_pos 0, used 4, first_child 6, entries 10.
constexpr size_t FREE_HEAD_AT = 1024;
constexpr size_t HEIGHT_AT = 1028;
constexpr size_t USED_AT = 4;
constexpr size_t FIRST_CHILD_AT = 6;
constexpr size_t ENTRIES_AT = 10;

bool write_file(const std::string& folder, const std::string& name, const Bytes& bytes) {
  std::ofstream out(folder + "/" + name, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
  return static_cast<bool>(out);
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s CORPUS_FOLDER\n", argv[0]);
    return 2;
  }
  std::string folder = argv[1];
  FakePlatform platform;
  platform_install(&platform);

  // A script that walks, finds, changes, reopens and walks again.
  ScriptWriter busy;
  busy.op(OP_WALK)
      .op(OP_FIND)
      .seen(3)
      .op(OP_DELETE_SEEN)
      .byte(1)
      .op(OP_INSERT)
      .key("N1234567")
      .byte(7)
      .op(OP_INSERT)
      .run('Z', 99)
      .byte(9)
      .op(OP_DELETE)
      .seen(5)
      .byte(0)
      .op(OP_FLUSH)
      .op(OP_REOPEN)
      .op(OP_WALK)
      .op(OP_OTHER)
      .key("ABC")
      .byte(1)
      .op(OP_OTHER)
      .key("ABD")
      .byte(4)
      .op(OP_OTHER)
      .key("")
      .byte(3)
      .op(OP_WALK);
  // Long keys that split leaves and the root, then deletions that merge.
  ScriptWriter growth;
  for (int i = 0; i < 24; ++i)
    growth.op(OP_INSERT).run(static_cast<char>('A' + i % 26), 99).byte(i);
  growth.op(OP_WALK);
  for (int i = 0; i < 24; ++i) growth.op(OP_DELETE_SEEN).byte(static_cast<uint8_t>(i * 7));
  growth.op(OP_REOPEN).op(OP_WALK);
  // A fault in the middle of changes, then work on the reopened file.
  ScriptWriter faulted;
  faulted.op(OP_FAULT).byte(0x01).byte(2);
  for (int i = 0; i < 12; ++i) faulted.op(OP_INSERT).run(static_cast<char>('C' + i), 90).byte(i);
  faulted.op(OP_WALK)
      .op(OP_DELETE_SEEN)
      .byte(2)
      .op(OP_FAULT)
      .byte(0x80)
      .byte(1)
      .op(OP_WALK)
      .op(OP_INSERT)
      .key("AFTER")
      .byte(1)
      .op(OP_REOPEN);

  Bytes empty = build_index(0, long_key);
  Bytes one_leaf = build_index(6, [](int i) { return "S" + std::to_string(100000 + i); });
  Bytes two_levels = build_index(20, long_key);
  Bytes three_levels = build_index(150, long_key);
  Bytes with_free_list = build_index(150, long_key, 2);
  Bytes duplicates = build_index(40, [](int i) { return std::string(60 + i % 3, 'D'); });
  Bytes unique = build_index(
      30, [](int i) { return "U" + std::to_string(i * 37 % 101); }, 0, 0);

  int written = 0, failed = 0;
  auto put = [&](const std::string& name, const Bytes& input) {
    if (write_file(folder, name, input))
      ++written;
    else
      ++failed;
  };
  put("valid_empty", input_of(0, empty, growth.bytes));
  put("valid_one_leaf", input_of(0, one_leaf, busy.bytes));
  put("valid_two_levels", input_of(0, two_levels, busy.bytes));
  put("valid_three_levels", input_of(0, three_levels, growth.bytes));
  put("valid_free_list", input_of(0, with_free_list, growth.bytes));
  put("valid_duplicates", input_of(0, duplicates, busy.bytes));
  put("valid_unique", input_of(1, unique, busy.bytes));
  put("fault_two_levels", input_of(0, two_levels, faulted.bytes));
  // No file: the scripts build their own trees, deep ones from long keys.
  ScriptWriter deep;
  for (int i = 0; i < 120; ++i)
    deep.op(OP_INSERT)
        .run(static_cast<char>('A' + i * 7 % 26), static_cast<uint8_t>(60 + i % 40))
        .byte(static_cast<uint8_t>(i));
  deep.op(OP_WALK).op(OP_REOPEN);
  for (int i = 0; i < 100; ++i) deep.op(OP_DELETE_SEEN).byte(static_cast<uint8_t>(i * 13));
  deep.op(OP_WALK).op(OP_FLUSH).op(OP_REOPEN).op(OP_WALK);
  put("new_deep_tree", input_of(0, {}, deep.bytes));

  // Generated trees of six to eight levels: deletions of the entries on their
  // rich paths (the first the script can name), long insertions before them,
  // and walks between.
  for (uint8_t height_pick : {0, 1, 2}) {
    for (uint8_t seed : {1, 2}) {
      ScriptWriter script;
      for (int i = 0; i < 60; ++i) {
        script.op(OP_DELETE_SEEN).byte(static_cast<uint8_t>(i * 7));
        if (i % 5 == 0)
          script.op(OP_INSERT).run('A', static_cast<uint8_t>(99)).byte(static_cast<uint8_t>(i));
        if (i % 10 == 9) script.op(OP_WALK);
      }
      script.op(OP_FLUSH).op(OP_REOPEN).op(OP_WALK);
      Bytes input{2, height_pick, seed, 0, 0, 0, 0, 0, 0, 0};
      input.insert(input.end(), script.bytes.begin(), script.bytes.end());
      put("deep_height" + std::to_string(MAX_LEVELS - height_pick) + "_seed" + std::to_string(seed),
          input);
    }
  }
  put("new_busy", input_of(0, {}, growth.bytes));
  put("new_unique", input_of(1, {}, busy.bytes));

  // Broken files: one field each.
  Bytes shortened(two_levels.begin(), two_levels.begin() + 700);
  put("broken_short_header", input_of(0, shortened, busy.bytes));

  Bytes used_too_big = two_levels;
  put16(used_too_big, USED_AT, 2000);
  put("broken_root_used", input_of(0, used_too_big, busy.bytes));

  Bytes child_off_grid = three_levels;
  put32(child_off_grid, FIRST_CHILD_AT, 1030 + 1024 + 17);
  put("broken_child_off_grid", input_of(0, child_off_grid, busy.bytes));

  // The root's first child made to point at itself: a descent that loops.
  Bytes cycle = three_levels;
  int32_t first = get32(cycle, FIRST_CHILD_AT);
  if (first > 0) put32(cycle, static_cast<size_t>(first) + FIRST_CHILD_AT, first);
  put("broken_child_cycle", input_of(0, cycle, growth.bytes));

  // The free list made to name its own head again.
  Bytes free_cycle = with_free_list;
  int32_t head = get32(free_cycle, FREE_HEAD_AT);
  if (head > 0) put32(free_cycle, static_cast<size_t>(head), head);
  put("broken_free_cycle", input_of(0, free_cycle, growth.bytes));

  // The root's first child put on the free list while still in the tree.
  Bytes free_in_tree = three_levels;
  int32_t child = get32(free_in_tree, FIRST_CHILD_AT);
  if (child > 0) {
    put32(free_in_tree, FREE_HEAD_AT, child);
    put32(free_in_tree, static_cast<size_t>(child) + FIRST_CHILD_AT, FREE_MARK);
  }
  put("broken_free_in_tree", input_of(0, free_in_tree, growth.bytes));

  // A key whose NUL lies beyond `used`.
  Bytes cut_key = one_leaf;
  put16(cut_key, USED_AT, ENTRY_OVERHEAD + 3);
  put("broken_key_without_nul", input_of(0, cut_key, busy.bytes));

  Bytes no_height = two_levels;
  put16(no_height, HEIGHT_AT, 0);
  put("broken_height_zero", input_of(0, no_height, busy.bytes));

  Bytes too_high = two_levels;
  put16(too_high, HEIGHT_AT, MAX_LEVELS + 1);
  put("broken_height_nine", input_of(0, too_high, busy.bytes));

  // A leaf entry with a child: a node that mixes leaf and internal.
  Bytes mixed = two_levels;
  int32_t leaf = get32(mixed, FIRST_CHILD_AT);
  if (leaf > 0) put32(mixed, static_cast<size_t>(leaf) + ENTRIES_AT, leaf);
  put("broken_mixed_node", input_of(0, mixed, busy.bytes));

  platform_install(nullptr);
  std::printf("%d corpus files written to %s\n", written, folder.c_str());
  return failed == 0 ? 0 : 1;
}
