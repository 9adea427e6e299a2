// The index in a program that has no screen: no platform is installed and
// nothing of the console is linked into this test. A file error the index
// cannot go on from reaches the handler it was given, with the message, the
// position and the report line; without a handler it is told on standard
// error and the process ends with status 1.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "index/index.h"
#include "index/index_internal.h"
#include "platform/file_io.h"
#include "platform/platform.h"

namespace {

// What the handler of this test was given; it ends the failed operation by
// throwing it.
struct SeenFailure {
  std::string message;
  int32_t position;
  std::string report;
};

void throw_failure(const IndexFailure& failure) {
  throw SeenFailure{failure.message, failure.position, failure.report};
}

class HeadlessIndexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    platform_install(nullptr);
    file_io_install(nullptr);
    index_reset_module();
    std::string pattern =
        (std::filesystem::path(::testing::TempDir()) / "headless_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
    previous_ = index_set_fatal_handler(throw_failure);
  }
  void TearDown() override {
    index_set_fatal_handler(previous_);
    index_reset_module();
    std::filesystem::remove_all(dir_);
  }

  std::string path(const char* name) const { return dir_ + "/" + name; }

  // An index of enough long keys that its root has children, closed.
  void make_tree(const std::string& name) {
    KeyIndex index;
    ASSERT_EQ(index_create(name.c_str(), index, 0), 1);
    for (int i = 0; i < 40; ++i) {
      IndexEntry entry;
      std::snprintf(entry.key, sizeof entry.key, "%03d%s", i, std::string(60, 'k').c_str());
      entry.rec_pos = i;
      ASSERT_EQ(index_insert(entry, index), 1);
    }
    ASSERT_EQ(index_close(index), 1);
  }

  // Runs `operation` on a fresh handle, expecting the handler to end it.
  SeenFailure fail(const std::function<void(KeyIndex&)>& operation) {
    KeyIndex index;
    SeenFailure seen{"", -1, ""};
    try {
      operation(index);
      ADD_FAILURE() << "the operation went through";
    } catch (const SeenFailure& failure) {
      seen = failure;
    }
    if (index.handle > 0) file_io().close_file(index.handle);
    index_reset_module();
    return seen;
  }

  std::string dir_;
  IndexFatalHandler previous_ = nullptr;
};

TEST_F(HeadlessIndexTest, FileErrorsReachTheHandlerWithTheirReport) {
  const std::string tree = path("tree.idx");
  make_tree(tree);
  IndexHeader header;
  {
    std::ifstream in(tree, std::ios::binary);
    in.read(reinterpret_cast<char*>(&header), sizeof header);
  }
  ASSERT_GE(header.height, 2);
  int32_t child = header.root.first_child;

  struct Case {
    const char* name;
    std::function<void()> damage;
    std::string message;
    int32_t position;
  };
  const std::vector<Case> cases = {
      {"a file that is not there", [&] { std::filesystem::remove(tree); },
       "ERROR - CANNOT OPEN/CLOSE FILE", 0},
      {"a file cut inside its header", [&] { std::filesystem::resize_file(tree, HEADER_SIZE - 1); },
       "ERROR WHILE READING FILE", 0},
      {"a node that does not hold its own position",
       [&] {
         std::fstream file(tree, std::ios::binary | std::ios::in | std::ios::out);
         int32_t wrong = child + NODE_SIZE;
         file.seekp(child);
         file.write(reinterpret_cast<const char*>(&wrong), sizeof wrong);
       },
       "ERROR WHILE READING FILE", child},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    make_tree(tree);
    c.damage();
    SeenFailure seen = fail([&](KeyIndex& index) { index_open(tree.c_str(), index, 0); });
    EXPECT_EQ(seen.message, c.message);
    EXPECT_EQ(seen.position, c.position);
    EXPECT_EQ(seen.report,
              "\n  " + c.message + " - Record Number " + std::to_string(c.position) + "\n");
  }
}

TEST_F(HeadlessIndexTest, WithoutAHandlerTheReportGoesToStandardErrorAndTheRunEnds) {
  const std::string missing = path("missing.idx");
  EXPECT_EXIT(
      {
        index_set_fatal_handler(nullptr);
        KeyIndex index;
        index_open(missing.c_str(), index, 0);
      },
      ::testing::ExitedWithCode(1), "^  ERROR - CANNOT OPEN/CLOSE FILE - Record Number 0\n$");
}

}  // namespace
