// The crash-state model itself, on small logs whose states can be listed by
// hand: what a power cut keeps of a write not yet synced, of a new name and
// of a removal, and how far the tearing of a long write is taken. The
// register's explorer relies on exactly these states being built.
#include "support/crash_states.h"

#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "support/file_io_twins.h"

namespace {

std::vector<uint8_t> bytes_of(const std::string& text) { return {text.begin(), text.end()}; }

// `n` sectors of one letter each, from `letters`.
std::vector<uint8_t> sectors_of(const std::string& letters) {
  std::vector<uint8_t> bytes;
  for (char c : letters) bytes.insert(bytes.end(), CRASH_SECTOR_SIZE, static_cast<uint8_t>(c));
  return bytes;
}

// A file system as text: "name=contents" joined, each sector of contents
// shown by its first letter when the file is a whole number of sectors.
std::string picture(const FileImage& image) {
  std::string text;
  for (const auto& [name, bytes] : image) {
    text += (text.empty() ? "" : " ") + name + "=";
    if (bytes.size() % CRASH_SECTOR_SIZE == 0 && !bytes.empty()) {
      for (size_t at = 0; at < bytes.size(); at += CRASH_SECTOR_SIZE)
        text += static_cast<char>(bytes[at]);
    } else {
      text.append(bytes.begin(), bytes.end());
    }
  }
  return text;
}

// Records `calls` on a recorder over the files of `start` and returns the
// pictures of the states found, by the prefix each was built from.
std::map<size_t, std::set<std::string>> states_of(const FileImage& start,
                                                  const std::function<void(FileIo&)>& calls,
                                                  const ExploreLimits& limits = {},
                                                  ExploreCounts* counts = nullptr) {
  MemoryFileIo memory;
  for (const auto& [name, bytes] : start) memory.put_file(name, bytes);
  CallRecorder recorder(memory, start);
  recorder.begin();
  calls(recorder);
  std::map<size_t, std::set<std::string>> states;
  ExploreCounts found = explore_crash_states(
      recorder.start(), recorder.ops(), limits,
      [](size_t prefix) { return static_cast<int>(prefix); },
      [&](const CrashState& state) { states[state.prefix].insert(picture(state.files)); });
  if (counts != nullptr) *counts = found;
  return states;
}

std::set<std::string> all_states(const std::map<size_t, std::set<std::string>>& states) {
  std::set<std::string> all;
  for (const auto& [prefix, pictures] : states) all.insert(pictures.begin(), pictures.end());
  return all;
}

TEST(CrashStatesTest, AWriteNotYetSyncedIsLostWholeOrTornAtItsSectorsAndASyncMakesItStable) {
  const FileImage start{{"f", sectors_of("aa")}};
  auto write_bb = [](FileIo& io, bool sync) {
    int handle = io.open_file("f");
    std::vector<uint8_t> bb = sectors_of("bb");
    ASSERT_EQ(static_cast<long>(bb.size()), io.write_at(handle, 0, bb.data(), bb.size()));
    if (sync) {
      ASSERT_TRUE(io.sync_file(handle));
    }
    io.close_file(handle);
  };
  EXPECT_EQ((std::set<std::string>{"f=aa", "f=ab", "f=ba", "f=bb"}),
            all_states(states_of(start, [&](FileIo& io) { write_bb(io, false); })));

  // Synced: every state after the sync holds the write whole.
  auto synced = states_of(start, [&](FileIo& io) { write_bb(io, true); });
  EXPECT_EQ((std::set<std::string>{"f=aa", "f=ab", "f=ba", "f=bb"}), all_states(synced));
  EXPECT_EQ((std::set<std::string>{"f=bb"}), synced.at(2));
}

TEST(CrashStatesTest, ANewNameAndARemovalAreKeptOrLostUntilTheirDirectoryIsSynced) {
  const FileImage start{{"old", bytes_of("x")}};
  auto replace = [](FileIo& io, bool sync_directory) {
    int handle = io.create_new_file("new");
    ASSERT_EQ(1, io.write_at(handle, 0, "y", 1));
    ASSERT_TRUE(io.sync_file(handle));
    io.close_file(handle);
    ASSERT_TRUE(io.remove_file("old"));
    if (sync_directory) {
      ASSERT_TRUE(io.sync_directory_of("new"));
    }
  };
  // The new file's bytes are stable, its name is not; nor is the removal.
  auto unsynced = states_of(start, [&](FileIo& io) { replace(io, false); });
  EXPECT_EQ((std::set<std::string>{"new=y old=x", "new=y", "old=x", ""}), unsynced.at(4));
  auto synced = states_of(start, [&](FileIo& io) { replace(io, true); });
  EXPECT_EQ((std::set<std::string>{"new=y"}), synced.at(5));
  // Before the file's own sync, its name may be kept with its bytes lost.
  EXPECT_TRUE(all_states(synced).count("new= old=x"));
}

TEST(CrashStatesTest, ALongWriteIsTornAtEveryPrefixAndWithEachSectorMissing) {
  const FileImage start{{"f", sectors_of("aaaaaaaa")}};
  ExploreLimits limits;
  limits.all_sector_subsets_up_to = 6;
  std::set<std::string> states = all_states(states_of(
      start,
      [](FileIo& io) {
        int handle = io.open_file("f");
        std::vector<uint8_t> b = sectors_of("bbbbbbbb");
        io.write_at(handle, 0, b.data(), b.size());
      },
      limits));
  // Eight prefixes (none to seven sectors), seven with one sector missing
  // (the eighth missing is the prefix of seven), and the whole write.
  EXPECT_EQ(16u, states.size());
  EXPECT_TRUE(states.count("f=bbbaaaaa"));
  EXPECT_TRUE(states.count("f=bbbbabbb"));
  EXPECT_FALSE(states.count("f=abaaaaaa"));
}

TEST(CrashStatesTest, ManyChangesNotYetStableAreSampledFromAFixedSeed) {
  const FileImage start{{"f", sectors_of("aaaaaaaaaaaaaaaa")}};
  auto sixteen_writes = [](FileIo& io) {
    int handle = io.open_file("f");
    std::vector<uint8_t> b = sectors_of("b");
    for (int s = 0; s < 16; ++s) io.write_at(handle, s * CRASH_SECTOR_SIZE, b.data(), b.size());
  };
  ExploreLimits limits;
  limits.all_combinations_up_to = 1000;  // below the 2^16 combinations
  limits.samples = 50;
  ExploreCounts counts;
  std::set<std::string> first = all_states(states_of(start, sixteen_writes, limits, &counts));
  EXPECT_EQ(1, counts.sampled_stretches);
  // All lost, all whole, and each write alone kept or alone lost, are there.
  EXPECT_TRUE(first.count("f=aaaaaaaaaaaaaaaa"));
  EXPECT_TRUE(first.count("f=bbbbbbbbbbbbbbbb"));
  EXPECT_TRUE(first.count("f=aaaaaaabaaaaaaaa"));
  EXPECT_TRUE(first.count("f=bbbbbbbbbbbbbbba"));
  EXPECT_EQ(first, all_states(states_of(start, sixteen_writes, limits)));
}

}  // namespace
