// Helpers of the index tests; see index_test_support.h.
#include "index_test_support.h"

#include <stdlib.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <fstream>

#include "index/index_check.h"
#include "index/index_internal.h"
#include "platform/file_io.h"

// Builds entries, hand-made nodes and raw file images for the index tests, and gives them a
// fixture with its own temporary directory. Entry helpers go through the index operations, while
// the fixture's readers and writers work on the file's bytes by name and bypass an open index.
// Changes to a header or node load the whole file, patch it in memory and write it back. State
// outside the fixture is reset before and after each test, and again after a fatal run.
IndexEntry make_entry(const std::string& key, int32_t rec_pos) {
  IndexEntry entry;
  EXPECT_LT(key.size(), sizeof entry.key);
  memcpy(entry.key, key.c_str(), key.size() + 1);
  entry.rec_pos = rec_pos;
  return entry;
}

int16_t insert_key(KeyIndex& index, const std::string& key, int32_t rec_pos) {
  IndexEntry entry = make_entry(key, rec_pos);
  return index_insert(entry, index);
}

int16_t delete_key(KeyIndex& index, const std::string& key, int32_t rec_pos) {
  IndexEntry entry = make_entry(key, rec_pos);
  return index_delete(entry, index);
}

// A result other than 1 ends the walk. If it is not END_OF_INDEX the test is marked failed, but
// the entries gathered so far are still returned.
std::vector<WalkedEntry> walk_all(KeyIndex& index) {
  std::vector<WalkedEntry> entries;
  index_go_first(index);
  IndexEntry entry;
  int16_t result;
  while ((result = index_next(entry, index)) == 1) entries.emplace_back(entry.key, entry.rec_pos);
  EXPECT_EQ(END_OF_INDEX, result);
  return entries;
}

std::vector<BuiltEntry> entries_totalling(int bytes, int first_number) {
  std::vector<BuiltEntry> entries;
  int remaining = bytes;
  while (remaining > 0) {
    // An entry takes 9 bytes plus its key, so 108 is the largest, with a 99-character key.
    // Otherwise 100 is taken, unless that would leave under 15 bytes: 250 gives 100, 100, 50,
    // while 110 gives 95, 15.
    int size = remaining <= 108 ? remaining : remaining - 100 >= 15 ? 100 : remaining - 15;
    int number = first_number + static_cast<int>(entries.size());
    entries.push_back(BuiltEntry{numbered_key(number, size - ENTRY_OVERHEAD), number});
    remaining -= size;
  }
  return entries;
}

std::vector<std::string> node_keys(const IndexNode& node) {
  std::vector<std::string> keys;
  for (int off = 0; off < node.used; off += entry_size_at(node, off))
    keys.emplace_back(entry_key_at(node, off));
  return keys;
}

std::vector<int32_t> node_rec_positions(const IndexNode& node) {
  std::vector<int32_t> positions;
  for (int off = 0; off < node.used; off += entry_size_at(node, off)) {
    int32_t rec_pos;
    // Entries are packed at varying lengths, so this field may be unaligned and is copied rather
    // than read through a pointer.
    memcpy(&rec_pos, node.entries + off + 4, 4);
    positions.push_back(rec_pos);
  }
  return positions;
}

void IndexFileTest::write_index_file(const std::string& name, const IndexNode& root, int16_t height,
                                     int32_t free_head, const std::vector<IndexNode>& nodes) const {
  write_bytes(name, index_file_bytes(root, height, free_head, nodes));
}

void IndexFileTest::SetUp() {
  index_reset_module();
  // A memory file system keeps the many syncs of the long tests cheap.
  std::string base = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : testing::TempDir();
  std::string pattern = base + "index_test_XXXXXX";
  // mkdtemp overwrites the X's in place, so the directory's real name is known only after this
  // call.
  ASSERT_NE(nullptr, mkdtemp(pattern.data()));
  dir_ = pattern;
}

void IndexFileTest::TearDown() {
  file_io_install(nullptr);
  index_reset_module();
  std::filesystem::remove_all(dir_);
}

// Returns -1 when the size cannot be read, as for a missing file, which keeps that apart from an
// empty file's 0.
int64_t IndexFileTest::file_size(const std::string& name) const {
  std::error_code error;
  auto size = std::filesystem::file_size(path(name), error);
  return error ? -1 : static_cast<int64_t>(size);
}

std::vector<uint8_t> IndexFileTest::file_bytes(const std::string& name) const {
  std::ifstream in(path(name), std::ios::binary);
  int64_t size = file_size(name);
  // A missing file yields an empty vector, because its size of -1 is taken as 0.
  std::vector<uint8_t> bytes(size > 0 ? static_cast<size_t>(size) : 0);
  in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return bytes;
}

void IndexFileTest::write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const {
  std::ofstream out(path(name), std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()),
            static_cast<std::streamsize>(bytes.size()));
}

IndexHeader IndexFileTest::read_header(const std::string& name) const {
  IndexHeader header;
  std::vector<uint8_t> bytes = file_bytes(name);
  EXPECT_GE(bytes.size(), sizeof header);
  // Zeroed first, so that a short file leaves zeros in the fields it does not reach.
  memset(&header, 0, sizeof header);
  memcpy(&header, bytes.data(), std::min(bytes.size(), sizeof header));
  return header;
}

IndexNode IndexFileTest::read_node(const std::string& name, int32_t position) const {
  IndexNode node;
  std::vector<uint8_t> bytes = file_bytes(name);
  memset(&node, 0, sizeof node);
  EXPECT_GE(bytes.size(), static_cast<size_t>(position) + sizeof node) << "node " << position;
  // Unlike a header, a node cut off by the end of the file is not copied in part: it comes back
  // all zero.
  if (bytes.size() >= static_cast<size_t>(position) + sizeof node)
    memcpy(&node, bytes.data() + position, sizeof node);
  return node;
}

// `position` is a byte offset. Writing past the end grows the file, with zeros filling any gap.
void IndexFileTest::write_node(const std::string& name, int32_t position,
                               const IndexNode& node) const {
  std::vector<uint8_t> bytes = file_bytes(name);
  if (bytes.size() < static_cast<size_t>(position) + sizeof node)
    bytes.resize(static_cast<size_t>(position) + sizeof node);
  memcpy(bytes.data() + position, &node, sizeof node);
  write_bytes(name, bytes);
}

void IndexFileTest::write_header(const std::string& name, const IndexHeader& header) const {
  std::vector<uint8_t> bytes = file_bytes(name);
  if (bytes.size() < sizeof header) bytes.resize(sizeof header);
  memcpy(bytes.data(), &header, sizeof header);
  write_bytes(name, bytes);
}

// The exit arrives as a ProcessExit exception. If the operation returns normally, `ended` stays
// false and `status` stays -1.
FatalReport IndexFileTest::run_fatal(KeyIndex& index, const std::function<void()>& operation) {
  FatalReport report;
  // Cleared so that the report holds only what this operation prints.
  platform_->stdout_bytes.clear();
  try {
    operation();
  } catch (const ProcessExit& exit) {
    report.ended = true;
    report.status = exit.status;
  }
  report.output = platform_->stdout_bytes;
  if (index.handle > 0) file_io().close_file(index.handle);
  // Zero marks the index as having no open file, so the handle is not closed twice.
  index.handle = 0;
  index_reset_module();
  return report;
}

std::string IndexFileTest::report_line(const std::string& message, long position) {
  return "\r\n  " + message + " - Record Number " + std::to_string(position) + "\r\n";
}

// An empty result means no problems were found, which EXPECT_INDEX_SOUND relies on. The check
// reads the file by its path, so an open index must be flushed first.
std::string IndexFileTest::check_problems(const std::string& name) const {
  std::string joined;
  for (const std::string& problem : index_check(path(name).c_str())) joined += problem + "\n";
  return joined;
}
