// Views of file bytes through the seam: the POSIX map and the journaled
// layer over it, on the real file system in a temporary directory. A view
// must show exactly what read_at gives at that moment, through writes by the
// same handle and by another, growth far past the first map and a
// truncation by create; the journaled layer must give none over a change it
// holds, and the plain forwarding layer none at all.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/journaled_file_io.h"

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<uint8_t>;

class FileViewsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::path(::testing::TempDir()) / "file_views_XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
    name_ = (folder_ / "notes.idx").string();
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  std::string name_;
};

Bytes read_bytes(FileIo& io, int handle, int64_t position, size_t n) {
  Bytes bytes(n);
  long got = io.read_at(handle, position, bytes.data(), n);
  bytes.resize(got < 0 ? 0 : static_cast<size_t>(got));
  return bytes;
}

// The view's bytes, or nothing when there is no view.
Bytes view_bytes(FileIo& io, int handle, int64_t position, size_t n) {
  const void* view = io.view_at(handle, position, n);
  if (view == nullptr) return {};
  const uint8_t* at = static_cast<const uint8_t*>(view);
  return Bytes(at, at + n);
}

Bytes filled(size_t n, uint8_t value) { return Bytes(n, value); }

TEST_F(FileViewsTest, APosixViewShowsEveryWriteOfEitherHandleAndNothingPastTheEnd) {
  FileIo& io = posix_file_io();
  int writer = io.create_file(name_.c_str());
  ASSERT_GT(writer, 0);
  Bytes first = filled(3000, 0x11);
  ASSERT_EQ(3000, io.write_at(writer, 0, first.data(), first.size()));
  int reader = io.open_file(name_.c_str());
  ASSERT_GT(reader, 0);

  EXPECT_EQ(view_bytes(io, reader, 1000, 1024), filled(1024, 0x11));
  EXPECT_EQ(io.view_at(reader, 2500, 1024), nullptr) << "past the end of the file";

  // Overwritten in place by the other handle, then grown by it.
  Bytes second = filled(1024, 0x22);
  ASSERT_EQ(1024, io.write_at(writer, 1000, second.data(), second.size()));
  EXPECT_EQ(view_bytes(io, reader, 1000, 1024), second);
  ASSERT_EQ(1024, io.write_at(writer, 3000, second.data(), second.size()));
  EXPECT_EQ(view_bytes(io, reader, 2500, 1024), read_bytes(io, reader, 2500, 1024));

  // Far past the first map of either handle: 3 MB on, written by each.
  int64_t far = 3 << 20;
  Bytes third = filled(1024, 0x33);
  ASSERT_EQ(1024, io.write_at(reader, far, third.data(), third.size()));
  EXPECT_EQ(view_bytes(io, reader, far, 1024), third);
  EXPECT_EQ(view_bytes(io, writer, far, 1024), third);
  ASSERT_EQ(1024, io.write_at(writer, far + 1024, second.data(), second.size()));
  EXPECT_EQ(view_bytes(io, reader, far + 1024, 1024), second);
  EXPECT_EQ(view_bytes(io, reader, far - 1024, 1024), filled(1024, 0)) << "a hole reads as zeros";

  // Created again under the reader: the bytes it saw are gone, and it is
  // shown none of them rather than a fault.
  int again = io.create_file(name_.c_str());
  ASSERT_GT(again, 0);
  EXPECT_EQ(io.view_at(reader, 1000, 1024), nullptr);
  EXPECT_EQ(io.view_at(writer, far, 1024), nullptr);
  ASSERT_EQ(1024, io.write_at(again, 0, third.data(), third.size()));
  EXPECT_EQ(view_bytes(io, reader, 0, 1024), third);

  for (int handle : {writer, reader, again}) EXPECT_TRUE(io.close_file(handle));
}

TEST_F(FileViewsTest, AForwardingLayerGivesNoViewSoThatItsReadsAreNotBypassed) {
  FileIo& io = posix_file_io();
  int handle = io.create_file(name_.c_str());
  ASSERT_GT(handle, 0);
  Bytes bytes = filled(2048, 0x44);
  ASSERT_EQ(2048, io.write_at(handle, 0, bytes.data(), bytes.size()));
  ASSERT_NE(io.view_at(handle, 0, 1024), nullptr);
  ForwardingFileIo forwarding(io);
  EXPECT_EQ(forwarding.view_at(handle, 0, 1024), nullptr);
  EXPECT_TRUE(io.close_file(handle));
}

// Random writes, commits and reads of a journaled file over POSIX: every
// view agrees with read_at; none is given over a held change or past the
// committed length, and one is given everywhere else, so the reads of
// committed bytes do not fall back to read_at. The seed is printed.
TEST_F(FileViewsTest, JournaledViewsAgreeWithReadsAndAreGivenWhereNoChangeIsHeld) {
  for (uint32_t seed : {1u, 2u, 3u, 4u}) {
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 rng(seed);
    JournaledFileIo io(posix_file_io(), {"notes.idx"});
    int handle = io.create_file(name_.c_str());
    ASSERT_GT(handle, 0);
    int64_t committed = 0;
    // Byte ranges written since the last commit.
    std::vector<std::pair<int64_t, int64_t>> held;
    for (int step = 0; step < 400; ++step) {
      int64_t length = io.file_length(handle);
      switch (rng() % 8) {
        case 0:
        case 1:
        case 2: {
          int64_t position = static_cast<int64_t>(rng() % static_cast<uint32_t>(length + 4096));
          Bytes data(1 + rng() % 2000, static_cast<uint8_t>(rng()));
          ASSERT_EQ(static_cast<long>(data.size()),
                    io.write_at(handle, position, data.data(), data.size()));
          held.emplace_back(position, position + static_cast<int64_t>(data.size()));
          break;
        }
        case 3:
          ASSERT_TRUE(io.sync_file(handle));
          committed = io.file_length(handle);
          held.clear();
          break;
        default: {
          if (length == 0) break;
          size_t n = 1 + rng() % 1500;
          int64_t position = static_cast<int64_t>(rng() % static_cast<uint32_t>(length));
          int64_t end = position + static_cast<int64_t>(n);
          // Blocks of held changes are 512 bytes; a range within that of a
          // held change may be refused a view as well, so only ranges clear
          // of every held block by it must have one.
          bool near_held = false;
          for (auto [from, to] : held)
            if (position < to + 512 && from - 512 < end) near_held = true;
          const void* view = io.view_at(handle, position, n);
          if (view != nullptr) {
            EXPECT_EQ(view_bytes(io, handle, position, n), read_bytes(io, handle, position, n));
          } else {
            EXPECT_TRUE(near_held || end > committed)
                << "no view of committed bytes at " << position << " + " << n;
          }
          bool over_held = false;
          for (auto [from, to] : held)
            if (position < to && from < end) over_held = true;
          if (over_held || end > committed) {
            EXPECT_EQ(view, nullptr) << "a view over a held change at " << position;
          }
        }
      }
    }
    EXPECT_TRUE(io.close_file(handle));
  }
}

}  // namespace

namespace {

// Another program cuts the file short while a view of it is in use: the
// pages past the new end read as zeros instead of ending the program with a
// bus error, and the next view is made from what the file now holds.
TEST_F(FileViewsTest, AFileCutShortUnderAViewReadsAsZerosInsteadOfFaulting) {
  FileIo& io = posix_file_io();
  int handle = io.create_file(name_.c_str());
  ASSERT_GT(handle, 0);
  const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
  Bytes bytes(3 * page, 0xAB);
  ASSERT_EQ(io.write_at(handle, 0, bytes.data(), bytes.size()), static_cast<long>(bytes.size()));
  const volatile uint8_t* view =
      static_cast<const volatile uint8_t*>(io.view_at(handle, 2 * page, 16));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[0], 0xAB);

  ASSERT_EQ(truncate(name_.c_str(), static_cast<off_t>(page)), 0);
  EXPECT_EQ(view[0], 0) << "the page past the new end reads as zeros";
  EXPECT_EQ(view[15], 0);

  EXPECT_EQ(io.view_at(handle, 2 * page, 16), nullptr) << "nothing past the new end is shown";
  const uint8_t* kept = static_cast<const uint8_t*>(io.view_at(handle, 0, 16));
  ASSERT_NE(kept, nullptr);
  EXPECT_EQ(kept[0], 0xAB) << "what the file still holds is shown again";
  io.close_file(handle);
}

}  // namespace
