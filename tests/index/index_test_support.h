// Shared fixture and helpers of the index tests: a fresh temporary directory
// and fake platform per test, the index module reset around each test, raw
// access to the bytes of index files, and short forms of the operations.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "index/index.h"
#include "support/built_index_nodes.h"
#include "support/fake_platform.h"
#include "support/index_screen_report.h"

IndexEntry make_entry(const std::string& key, int32_t rec_pos = 0);

int16_t insert_key(KeyIndex& index, const std::string& key, int32_t rec_pos);
int16_t delete_key(KeyIndex& index, const std::string& key, int32_t rec_pos);
// The whole index from index_go_first to END_OF_INDEX.
std::vector<WalkedEntry> walk_all(KeyIndex& index);

// Nodes made by hand (built_index_nodes.h), for files whose exact layout a
// test needs.
// Leaf entries numbered from `first_number` whose sizes add up to `bytes`
// (at least 15).
std::vector<BuiltEntry> entries_totalling(int bytes, int first_number);
std::vector<std::string> node_keys(const IndexNode& node);
std::vector<int32_t> node_rec_positions(const IndexNode& node);

// What a fatal report left behind.
struct FatalReport {
  bool ended = false;
  int status = -1;
  std::string output;
};

class IndexFileTest : public ::testing::Test {
 protected:
  void SetUp() override;
  void TearDown() override;

 public:
  // Public, so that tables of cases can use them from lambdas.

  std::string path(const std::string& name) const { return dir_ + "/" + name; }
  int64_t file_size(const std::string& name) const;
  std::vector<uint8_t> file_bytes(const std::string& name) const;
  void write_bytes(const std::string& name, const std::vector<uint8_t>& bytes) const;
  IndexHeader read_header(const std::string& name) const;
  IndexNode read_node(const std::string& name, int32_t position) const;
  void write_node(const std::string& name, int32_t position, const IndexNode& node) const;
  void write_header(const std::string& name, const IndexHeader& header) const;
  // A whole file: the header, then `nodes` each at its own_pos.
  void write_index_file(const std::string& name, const IndexNode& root, int16_t height,
                        int32_t free_head, const std::vector<IndexNode>& nodes) const;

  // Runs `operation`, which is expected to end the program; closes the
  // file handle `index` holds afterwards and resets the index module, as a
  // new program run would start.
  FatalReport run_fatal(KeyIndex& index, const std::function<void()>& operation);
  // The report line as standard output carries it.
  static std::string report_line(const std::string& message, long position);

  // The problems index_check finds in a file, joined for a readable failure.
  std::string check_problems(const std::string& name) const;

 protected:
  ScopedFakePlatform platform_;
  ScopedIndexFatalHandler fatal_handler_;
  std::string dir_;
};

// Checks that the file behind `index` is a sound index after a flush.
#define EXPECT_INDEX_SOUND(index, name)  \
  do {                                   \
    index_flush(index);                  \
    EXPECT_EQ("", check_problems(name)); \
  } while (0)
