// Fuzz target for the keyed index: opens arbitrary bytes as an index file and
// runs a small script of walks, finds, insertions, deletions, flushes,
// reopenings, injected file faults and a second index on the same buffer
// pool against it.
//
// Input layout:
//   offset  size  meaning
//   0       1     flags: bit 0 set opens the index with duplicates off;
//                 bit 1 set chooses the deep-tree layout below
//   1       2     L, little-endian: how many of the following bytes form the file
//   3       L     the index file (fewer when the input ends first); with
//                 L = 0 the script starts on a newly created index
//   3 + L   ...   the script, one operation after another (see run_script)
//
// Deep-tree layout, for trees of up to eight levels that no input of the
// first layout can hold (L reaches about 62 nodes):
//   0       1     flags, bit 1 set
//   1       1     the height: MAX_LEVELS minus this byte modulo 4
//   2       8     the seed of the generated tree (make_deep_index_tree)
//   10      ...   the script; the keys of the tree's rich paths are among
//                 those the script can name
//
// Near the limit a deletion or insertion may be refused, as needing a ninth
// level; it must then change nothing, which the next walk checks.
//
// A fatal index report is a normal outcome for a broken file: it arrives as
// the fake platform's ProcessExit, after which the module is reset and the
// file reopened. What is not normal, and aborts so that the fuzzer keeps the
// input: a report that is not exactly one well-formed line with status 1; a
// walk that does not end; a key without its NUL; and, while the file passes
// the checker and no fault was injected, any report at all, any difference
// from a simple model of the entries in walk order, or a checker complaint
// after the script.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "deep_index_tree.h"
#include "index/index.h"
#include "index/index_check.h"
#include "index/index_internal.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/index_screen_report.h"

namespace {

constexpr const char* MAIN_FILE = "fuzz.idx";
constexpr const char* OTHER_FILE = "other.idx";
constexpr size_t MAX_OPERATIONS = 400;
constexpr int NEXT_STEPS_AFTER_FIND = 4;

using Entry = std::pair<std::string, int32_t>;

[[noreturn]] void finding(const char* what, const std::string& detail = "") {
  std::fprintf(stderr, "index fuzzer: %s %s\n", what, detail.c_str());
  std::abort();
}

// The entries of an index in walk order. Equal keys stand in reverse order of
// insertion: a new entry goes in front of the equal ones already there.
struct Model {
  std::vector<Entry> entries;
  bool duplicates = true;

  // The entries are in key order, so a binary search finds the place; a
  // deep tree holds thousands of them.
  size_t first_not_less(const std::string& key) const {
    auto at =
        std::lower_bound(entries.begin(), entries.end(), key,
                         [](const Entry& entry, const std::string& k) { return entry.first < k; });
    return static_cast<size_t>(at - entries.begin());
  }
  bool contains(const std::string& key) const {
    size_t i = first_not_less(key);
    return i < entries.size() && entries[i].first == key;
  }
  // Index of the entry a deletion removes, or -1.
  long deletion_target(const std::string& key, int32_t rec_pos) const {
    for (size_t i = first_not_less(key); i < entries.size() && entries[i].first == key; ++i)
      if (!duplicates || entries[i].second == rec_pos) return static_cast<long>(i);
    return -1;
  }
};

class Script {
 public:
  Script(const uint8_t* data, size_t size) : data_(data), left_(size) {}
  bool done() const { return left_ == 0; }
  uint8_t byte() {
    if (left_ == 0) return 0;
    --left_;
    return *data_++;
  }

 private:
  const uint8_t* data_;
  size_t left_;
};

// One open index with what is known about it.
struct Tracked {
  KeyIndex index;
  const char* name = MAIN_FILE;
  bool open = false;
  // True while the file passed the checker when opened and everything since
  // has gone through the index without a fault.
  bool trusted = false;
  Model model;
};

class Run {
 public:
  Run(FakePlatform& platform, MemoryFileIo& memory, FaultyFileIo& faulty)
      : platform_(platform), memory_(memory), faulty_(faulty) {}

  void start(uint8_t flags, std::vector<uint8_t> file) {
    duplicates_ = (flags & 1) ? 0 : 1;
    main_.model.duplicates = duplicates_ == 1;
    other_.name = OTHER_FILE;
    other_.model.duplicates = true;
    if (!file.empty()) {
      memory_.put_file(MAIN_FILE, std::move(file));
      open_main();
      return;
    }
    // No file bytes: the script works on a new index from its first entry.
    index_create(MAIN_FILE, main_.index, duplicates_);
    main_.open = true;
    main_.trusted = true;
  }

  // A file known to be sound with the entries it holds in walk order (a
  // generated deep tree): held to the model from the start, without the
  // checker's pass and the walk that open_main spends on a file of unknown
  // make, which on a tree of thousands of nodes cost a fifth of a run.
  void start_sound(uint8_t flags, std::vector<uint8_t> file, const std::vector<Entry>& entries) {
    duplicates_ = (flags & 1) ? 0 : 1;
    main_.model.duplicates = duplicates_ == 1;
    other_.name = OTHER_FILE;
    other_.model.duplicates = true;
    memory_.put_file(MAIN_FILE, std::move(file));
    try {
      index_open(MAIN_FILE, main_.index, duplicates_);
    } catch (const ProcessExit&) {
      finding("a generated tree fails to open:", platform_.stdout_bytes);
    }
    main_.open = true;
    main_.trusted = true;
    main_.model.entries = entries;
    remember(entries);
  }

  // Puts entries among those the script can name.
  void offer(const std::vector<Entry>& entries) {
    for (const Entry& entry : entries)
      if (seen_.size() < 64) seen_.push_back(entry);
  }

  void run_script(Script& script) {
    for (size_t n = 0; n < MAX_OPERATIONS && !script.done(); ++n) {
      uint8_t op = script.byte();
      if (!main_.open) break;
      switch (op % 10) {
        case 0:
          guarded(main_, [&] { walk(main_); });
          break;
        case 1: {
          std::string key = read_key(script);
          guarded(main_, [&] { find_and_step(main_, key); });
          break;
        }
        case 2:
        case 3: {
          std::string key = read_key(script);
          int32_t rec_pos = script.byte();
          guarded(main_, [&] { insert(main_, key, rec_pos); });
          break;
        }
        case 4: {
          std::string key = read_key(script);
          int32_t rec_pos = script.byte();
          guarded(main_, [&] { remove(main_, key, rec_pos); });
          break;
        }
        case 5: {
          uint8_t pick = script.byte();
          if (seen_.empty()) break;
          Entry entry = seen_[pick % seen_.size()];
          guarded(main_, [&] { remove(main_, entry.first, entry.second); });
          break;
        }
        case 6:
          guarded(main_, [&] { reopen_main(); });
          break;
        case 7:
          guarded(main_, [&] { index_flush(main_.index); });
          break;
        case 8:
          arm_fault(script);
          break;
        case 9: {
          std::string key = read_key(script);
          int32_t rec_pos = script.byte();
          guarded(other_, [&] { use_other(key, rec_pos); });
          break;
        }
      }
    }
  }

  void finish() {
    faulty_.clear_fault();
    if (other_.open) guarded(other_, [&] { close_and_check(other_); });
    if (main_.open) guarded(main_, [&] { close_and_check(main_); });
  }

 private:
  // Runs one step on index t; a fatal report ends the run of the index
  // module, which is then reset as at program start, and the main file is
  // reopened.
  void guarded(Tracked& t, const std::function<void()>& step) {
    try {
      step();
      if (faulty_.faults_delivered() > 0) {
        // A fault the index survived: what it changed is no longer modelled.
        main_.trusted = other_.trusted = false;
        faulty_.clear_fault();
      }
    } catch (const ProcessExit& exit) {
      bool fault_fired = faulty_.faults_delivered() > 0;
      if (t.trusted && !fault_fired)
        finding("fatal report on a file that passed the checker:", platform_.stdout_bytes);
      check_report(exit.status);
      faulty_.clear_fault();
      faulty_.close_all_open();
      memory_.close_all();
      index_reset_module();
      main_.open = other_.open = false;
      main_.trusted = other_.trusted = false;
      open_main();
    }
  }

  void check_report(int status) {
    const std::string& out = platform_.stdout_bytes;
    static const char* const messages[] = {"ERROR - CANNOT OPEN/CLOSE FILE",
                                           "ERROR WHILE READING FILE", "ERROR WHILE WRITING FILE"};
    bool well_formed = false;
    for (const char* message : messages) {
      std::string head = std::string("\r\n  ") + message + " - Record Number ";
      if (out.size() <= head.size() + 2 || out.compare(0, head.size(), head) != 0) continue;
      if (out.compare(out.size() - 2, 2, "\r\n") != 0) continue;
      std::string number = out.substr(head.size(), out.size() - head.size() - 2);
      size_t digits = number[0] == '-' ? 1 : 0;
      well_formed = number.size() > digits &&
                    number.find_first_not_of("0123456789", digits) == std::string::npos;
    }
    if (status != 1 || !well_formed) finding("malformed fatal report:", out);
    platform_.stdout_bytes.clear();
  }

  void open_main() {
    // A file that passes the checker is held to the model from here on.
    guarded_open(check_file(MAIN_FILE).empty());
  }

  // The checker reads past the fault seam, so that it never takes a fault
  // meant for the index.
  std::vector<std::string> check_file(const char* name) {
    file_io_install(&memory_);
    std::vector<std::string> problems = index_check(name);
    file_io_install(&faulty_);
    return problems;
  }

  void guarded_open(bool clean) {
    main_.trusted = false;
    std::vector<Entry> walked;
    try {
      index_open(MAIN_FILE, main_.index, duplicates_);
      main_.open = true;
      if (clean) walked = walk(main_);
    } catch (const ProcessExit& exit) {
      if (clean) finding("a file that passed the checker fails:", platform_.stdout_bytes);
      check_report(exit.status);
      faulty_.close_all_open();
      memory_.close_all();
      index_reset_module();
      main_.open = false;
      return;
    }
    if (!clean) return;
    for (size_t i = 1; i < walked.size(); ++i)
      if (walked[i - 1].first > walked[i].first) finding("clean file walks out of order");
    if (duplicates_ == 0)
      for (size_t i = 1; i < walked.size(); ++i)
        if (walked[i - 1].first == walked[i].first) return;  // not a unique-key index
    main_.model.entries = walked;
    main_.trusted = true;
  }

  void reopen_main() {
    index_close(main_.index);
    main_.open = false;
    if (main_.trusted && !check_file(MAIN_FILE).empty()) finding("checker complains after close");
    index_open(MAIN_FILE, main_.index, duplicates_);
    main_.open = true;
  }

  std::string read_key(Script& script) {
    uint8_t kind = script.byte();
    if (kind < 100) {
      // Literal bytes; a NUL in them simply ends the key early.
      std::string key;
      for (int i = 0; i < kind; ++i) key += static_cast<char>(script.byte());
      return key.substr(0, std::strlen(key.c_str()));
    }
    if (kind < 200) {
      if (seen_.empty()) return "";
      return seen_[kind % seen_.size()].first;
    }
    // A run of one letter: long keys that make deep trees from a short script.
    uint8_t letter = script.byte();
    uint8_t length = script.byte();
    return std::string(length % (MAX_KEY_LENGTH + 1), static_cast<char>('A' + letter % 26));
  }

  static std::string key_of(const IndexEntry& entry) {
    size_t length = strnlen(entry.key, KEY_CAPACITY);
    if (length == KEY_CAPACITY) finding("entry key without its NUL");
    return std::string(entry.key, length);
  }

  static IndexEntry make_entry(const std::string& key, int32_t rec_pos) {
    IndexEntry entry;
    std::memcpy(entry.key, key.c_str(), key.size() + 1);
    entry.rec_pos = rec_pos;
    return entry;
  }

  size_t walk_limit() const {
    // No file can hold more entries than its nodes have room for.
    size_t nodes =
        memory_.file_size(MAIN_FILE) / NODE_SIZE + memory_.file_size(OTHER_FILE) / NODE_SIZE + 2;
    return nodes * (ENTRY_SPACE / ENTRY_OVERHEAD + 1);
  }

  std::vector<Entry> walk(Tracked& t) {
    std::vector<Entry> walked;
    walked.reserve(t.model.entries.size() + 16);
    size_t limit = walk_limit();
    index_go_first(t.index);
    IndexEntry entry;
    int16_t result;
    while ((result = index_next(entry, t.index)) == 1) {
      walked.emplace_back(key_of(entry), entry.rec_pos);
      if (walked.size() > limit) finding("walk does not end");
    }
    if (result != END_OF_INDEX) finding("index_next gave", std::to_string(result));
    if (index_next(entry, t.index) != END_OF_INDEX) finding("walk does not stay at its end");
    remember(walked);
    if (t.trusted && walked != t.model.entries) finding("walk differs from the model");
    return walked;
  }

  // Keeps a sample of the entries walked, for later operations to name.
  void remember(const std::vector<Entry>& walked) {
    size_t stride = walked.size() / 16 + 1;
    for (size_t i = 0; i < walked.size(); i += stride) {
      const Entry& entry = walked[i];
      if (seen_.size() < 64)
        seen_.push_back(entry);
      else
        seen_[seen_next_++ % seen_.size()] = entry;
    }
  }

  void find_and_step(Tracked& t, const std::string& key) {
    IndexEntry entry = make_entry(key, -7);
    int16_t found = index_find(entry, t.index);
    if (found != 0 && found != 1) finding("index_find gave", std::to_string(found));
    const Model& model = t.model;
    size_t at = model.first_not_less(key);
    if (t.trusted) {
      if (found != (model.contains(key) ? 1 : 0)) finding("index_find disagrees with the model");
      if (found == 1 && Entry(key_of(entry), entry.rec_pos) != model.entries[at])
        finding("index_find returned another entry than the first equal one");
    }
    if (found == 0 && (key_of(entry) != key || entry.rec_pos != -7))
      finding("a failed index_find changed the caller's entry");
    // After a find the walk goes on from the entry found, or from the first
    // greater key when none was.
    size_t next = found == 1 ? at + 1 : at;
    for (int step = 0; step < NEXT_STEPS_AFTER_FIND; ++step, ++next) {
      int16_t result = index_next(entry, t.index);
      if (!t.trusted) {
        if (result != 1) break;
        continue;
      }
      if (next >= model.entries.size()) {
        if (result != END_OF_INDEX) finding("index_next after find passes the end");
        break;
      }
      if (result != 1 || Entry(key_of(entry), entry.rec_pos) != model.entries[next])
        finding("index_next after find disagrees with the model");
    }
  }

  void insert(Tracked& t, const std::string& key, int32_t rec_pos) {
    IndexEntry entry = make_entry(key, rec_pos);
    int16_t result = index_insert(entry, t.index);
    if (result != 0 && result != 1) finding("index_insert gave", std::to_string(result));
    if (!t.trusted) return;
    Model& model = t.model;
    bool refused_as_duplicate = !model.duplicates && model.contains(key);
    if (result == 1) {
      if (refused_as_duplicate) finding("a unique index took a second equal key");
      model.entries.insert(model.entries.begin() + model.first_not_less(key), Entry(key, rec_pos));
    } else if (!refused_as_duplicate && t.index.header.height != MAX_LEVELS) {
      finding("index_insert refused an entry", key);
    }
  }

  void remove(Tracked& t, const std::string& key, int32_t rec_pos) {
    IndexEntry entry = make_entry(key, rec_pos);
    int16_t result = index_delete(entry, t.index);
    if (result != 0 && result != 1) finding("index_delete gave", std::to_string(result));
    if (!t.trusted) return;
    long target = t.model.deletion_target(key, rec_pos);
    // Refused as needing a ninth level.
    if (target >= 0 && result == 0 && t.index.header.height >= MAX_LEVELS - 1) return;
    if ((target >= 0) != (result == 1)) finding("index_delete disagrees with the model", key);
    if (target >= 0) t.model.entries.erase(t.model.entries.begin() + target);
  }

  void use_other(const std::string& key, int32_t rec_pos) {
    if (!other_.open) {
      index_create(OTHER_FILE, other_.index, 1);
      other_.open = true;
      other_.trusted = faulty_.faults_delivered() == 0;
      other_.model.entries.clear();
    }
    // Alternate between changing the second index and walking it, so that its
    // nodes and the main file's share the pool in every pattern.
    if (rec_pos % 3 == 0)
      walk(other_);
    else if (rec_pos % 3 == 1)
      insert(other_, key, rec_pos);
    else
      remove(other_, key, rec_pos);
  }

  void arm_fault(Script& script) {
    static const IoCall kinds[] = {IoCall::READ, IoCall::WRITE, IoCall::LENGTH,
                                   IoCall::SYNC, IoCall::CLOSE, IoCall::OPEN};
    uint8_t what = script.byte();
    uint8_t nth = script.byte();
    IoCall kind = kinds[(what & 0x7F) % 6];
    FaultMode mode = (what & 0x80) ? FaultMode::SHORTEN : FaultMode::FAIL;
    faulty_.inject(kind, 1 + nth % 32, mode, FaultSpan::ONCE);
  }

  void close_and_check(Tracked& t) {
    index_close(t.index);
    t.open = false;
    std::vector<std::string> problems = check_file(t.name);
    if (t.trusted && !problems.empty()) finding("checker complains after close:", problems[0]);
  }

  FakePlatform& platform_;
  MemoryFileIo& memory_;
  FaultyFileIo& faulty_;
  int16_t duplicates_ = 1;
  Tracked main_;
  Tracked other_;
  std::vector<Entry> seen_;
  size_t seen_next_ = 0;
};

FakePlatform& fuzz_platform() {
  static FakePlatform platform;
  return platform;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 3) return 0;
  FakePlatform& platform = fuzz_platform();
  platform_install(&platform);
  platform.stdout_bytes.clear();
  // Fatal reports as the program on the screen gives them, which end a run
  // here with ProcessExit.
  index_set_fatal_handler(index_report_through_console);

  std::vector<uint8_t> file;
  std::vector<Entry> offered;
  const std::vector<Entry>* deep_entries = nullptr;
  size_t script_start;
  if (data[0] & 2) {
    if (size < 10) return 0;
    uint64_t seed = 0;
    for (int i = 0; i < 8; ++i) seed |= uint64_t{data[2 + i]} << (8 * i);
    // Mutations mostly change the script, so the tree of the last input is
    // kept rather than drawn again.
    static int last_height = 0;
    static uint64_t last_seed = 0;
    static DeepIndexTree tree;
    int height = MAX_LEVELS - data[1] % 4;
    if (height != last_height || seed != last_seed) {
      tree = make_deep_index_tree(height, seed);
      last_height = height;
      last_seed = seed;
    }
    file = tree.file;
    offered = tree.path_entries;
    deep_entries = &tree.entries;
    script_start = 10;
  } else {
    size_t file_size = std::min<size_t>(data[1] | (data[2] << 8), size - 3);
    file.assign(data + 3, data + 3 + file_size);
    script_start = 3 + file_size;
  }
  Script script(data + script_start, size - script_start);

  MemoryFileIo memory;
  FaultyFileIo faulty(memory);
  faulty.set_logging(false);
  file_io_install(&faulty);
  index_reset_module();
  {
    Run run(platform, memory, faulty);
    if (deep_entries != nullptr)
      run.start_sound(data[0], std::move(file), *deep_entries);
    else
      run.start(data[0], std::move(file));
    run.offer(offered);
    run.run_script(script);
    run.finish();
  }
  file_io_install(nullptr);
  index_reset_module();
  return 0;
}
