// The oracle of the level limit's tests: the index built with room for more
// than eight levels, running a sequence of deletions on a generated tree and
// telling for each whether it took the tree past eight levels at any moment.
//
//   index_depth_oracle HEIGHT SEED STEPS FINAL_FILE
//
// Prints one line per deletion, "REC_POS RESULT DEEPEST": the record
// position (the key's number in make_deep_index_tree), index_delete's
// result, and the greatest height the tree had while it ran. A deletion that
// went past eight levels is undone, as the index with the real limit refuses
// it, so that the two run in step; the file after the last deletion is
// written to FINAL_FILE.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "deep_index_tree.h"
#include "index/index.h"
#include "index/index_internal.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"

namespace {

constexpr const char* FILE_NAME = "oracle.idx";

// Notes the height of the index at work at every file call. A tree that
// grows past eight levels and shrinks back in one deletion frees nodes in
// between, so a call always falls inside that time.
class HeightWatch : public ForwardingFileIo {
 public:
  explicit HeightWatch(FileIo& inner) : ForwardingFileIo(inner) {}
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    note();
    return ForwardingFileIo::read_at(handle, position, buffer, n);
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    note();
    return ForwardingFileIo::write_at(handle, position, buffer, n);
  }
  int deepest = 0;

 private:
  void note() {
    const KeyIndex* index = index_state().current_index;
    if (index != nullptr && index->header.height > deepest) deepest = index->header.height;
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 5) {
    std::fprintf(stderr, "usage: index_depth_oracle HEIGHT SEED STEPS FINAL_FILE\n");
    return 2;
  }
  int height = std::atoi(argv[1]);
  uint64_t seed = std::strtoull(argv[2], nullptr, 10);
  int steps = std::atoi(argv[3]);
  static_assert(MAX_LEVELS > 9, "the oracle needs room past eight levels");

  FakePlatform platform;
  platform_install(&platform);
  MemoryFileIo memory;
  HeightWatch watch(memory);
  file_io_install(&watch);

  DeepIndexTree tree = make_deep_index_tree(height, seed);
  memory.put_file(FILE_NAME, tree.file);
  std::vector<std::pair<std::string, int32_t>> remaining = tree.entries;
  std::set<int32_t> on_paths;
  for (const auto& entry : tree.path_entries) on_paths.insert(entry.second);

  // Three deletions in four are of entries that lay on the rich paths.
  std::mt19937_64 rng(seed * 7919 + static_cast<uint64_t>(height));
  for (int step = 0; step < steps && !remaining.empty(); ++step) {
    size_t pick = rng() % remaining.size();
    if (rng() % 4 != 0) {
      for (size_t tries = 0; tries < remaining.size(); ++tries) {
        size_t at = (pick + tries) % remaining.size();
        if (on_paths.count(remaining[at].second)) {
          pick = at;
          break;
        }
      }
    }
    std::vector<uint8_t> before = memory.file_bytes(FILE_NAME);
    KeyIndex index;
    index_open(FILE_NAME, index, 1);
    IndexEntry entry;
    std::memcpy(entry.key, remaining[pick].first.c_str(), remaining[pick].first.size() + 1);
    entry.rec_pos = remaining[pick].second;
    watch.deepest = index.header.height;
    int16_t result = index_delete(entry, index);
    index_close(index);
    int deepest = watch.deepest;
    std::printf("%d %d %d\n", remaining[pick].second, result, deepest);
    if (deepest > 8)
      memory.put_file(FILE_NAME, before);
    else if (result == 1)
      remaining.erase(remaining.begin() + static_cast<long>(pick));
  }
  std::vector<uint8_t> final_bytes = memory.file_bytes(FILE_NAME);
  std::ofstream out(argv[4], std::ios::binary);
  out.write(reinterpret_cast<const char*>(final_bytes.data()),
            static_cast<std::streamsize>(final_bytes.size()));
  file_io_install(nullptr);
  return out ? 0 : 1;
}
