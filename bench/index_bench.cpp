// Benchmark of the keyed index against SQLite and std::multimap on the same
// serial-like keys: bulk insertion, a find of every key, a full walk and the
// deletion of half the entries. Every store gets the same keys in the same
// order; nothing syncs (SQLite runs with its journal and synchronous writes
// off, and the index's sync goes to a counting seam that does not pass it
// on), so the figures compare the work of the structures and their file
// traffic, not the disk.
//
// SQLite runs in three forms. Two with the index's access to memory: the
// index reads its nodes through a map of its whole file, so SQLite maps its
// whole database too (mmap_size past any file here), with 1 KiB pages and a
// cache of 8 of them (the index holds eight 1 KiB node buffers and its
// root), exclusive locking so that no statement pays for taking and
// dropping file locks, and the finds and the walk inside one read
// transaction; one with a table and an index on the serial (the record
// position as row id), one with a WITHOUT ROWID table keyed by (serial,
// position). The third is SQLite as it comes (4 KiB pages, about 2 MB of
// cache, no map, normal locking, each find its own statement), labelled as
// such. All run in this one process on files in the page cache.
//
// Every store runs every operation on 1,000, 10,000, 100,000 and 1,000,000
// keys. Each run counts the system calls it makes (the kernel's count of
// system call entries for this thread, where the kernel lets a process read
// it), the bytes its reads brought in through system calls, its page
// faults, its peak memory over what the process held when it began, and,
// for this index, the seam's node reads and writes per operation and the
// height of the tree. The summary after the usual report puts the stores
// side by side for each size with the ratio of this index to each mapped
// form.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_sqlite.h"
#include "index/index.h"
#include "platform/file_io.h"
#include "support/fake_platform.h"
#include "syscall_counter.h"

namespace {

namespace fs = std::filesystem;

constexpr int KEY_COUNT = 1000000;
constexpr int SIZES[] = {1000, 10000, 100000, KEY_COUNT};
constexpr uint32_t KEY_SEED = 1991;
constexpr const char* THIS_INDEX = "this_index";
constexpr const char* SQLITE_MAPPED = "sqlite_mmap";
constexpr const char* SQLITE_NO_ROWID = "sqlite_mmap_norowid";
constexpr const char* SQLITE_DEFAULT = "sqlite_default";
constexpr const char* MULTIMAP = "multimap";

struct Key {
  std::string text;
  int32_t rec_pos;
};

// 8 to 12 upper-case letters and digits; one key in ten repeats an earlier
// one. Drawn with plain modulo so that every standard library gives the same.
const std::vector<Key>& bench_keys() {
  static const std::vector<Key> keys = [] {
    static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
    std::mt19937 rng(KEY_SEED);
    std::vector<Key> made;
    made.reserve(KEY_COUNT);
    for (int i = 0; i < KEY_COUNT; ++i) {
      std::string text;
      if (i > 0 && rng() % 10 == 0) {
        text = made[rng() % made.size()].text;
      } else {
        size_t length = 8 + rng() % 5;
        for (size_t c = 0; c < length; ++c) text += ALPHABET[rng() % 36];
      }
      made.push_back({text, i * 25});
    }
    return made;
  }();
  return keys;
}

// The first `n` keys; a key depends only on those drawn before it, so these
// are the keys a run of `n` alone would draw.
const std::vector<Key>& first_keys(int n) {
  static std::map<int, std::vector<Key>> made;
  auto it = made.find(n);
  if (it == made.end()) {
    const std::vector<Key>& all = bench_keys();
    it = made.emplace(n, std::vector<Key>(all.begin(), all.begin() + n)).first;
  }
  return it->second;
}

int key_count(const benchmark::State& state) { return static_cast<int>(state.range(0)); }

fs::path work_folder() {
  static const fs::path folder = make_bench_folder("bench");
  return folder;
}

void set_rate(benchmark::State& state, double operations) {
  state.counters["ops/s"] = benchmark::Counter(operations * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// ---- Counting system calls ------------------------------------------------

// Off with --no_syscall_count: while the tracepoint below is open, every
// system call of the process takes the kernel's slower traced path, which
// costs the stores that make many calls (SQLite's page reads) more than the
// others.
bool count_syscalls = true;

SyscallCounter& syscalls() {
  static SyscallCounter counter(count_syscalls);
  return counter;
}

// What a stretch of the run cost the process: its system calls, the bytes
// its reads brought in through system calls (rchar of /proc/self/io) and
// its page faults (pages of the maps and of memory first touched).
struct Usage {
  long syscalls = 0;
  long long read_bytes = 0;
  long long faults = 0;
};

long long read_bytes_now() {
  std::ifstream io("/proc/self/io");
  std::string name;
  long long value = 0;
  while (io >> name >> value)
    if (name == "rchar:") return value;
  return 0;
}

long long faults_now() {
  struct rusage usage = {};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_minflt + usage.ru_majflt;
}

Usage usage_now() { return {syscalls().now(), read_bytes_now(), faults_now()}; }

void add_usage(Usage& total, const Usage& before, const Usage& after) {
  total.syscalls += syscalls().between(before.syscalls, after.syscalls);
  total.read_bytes += after.read_bytes - before.read_bytes;
  total.faults += after.faults - before.faults;
}

// Adds a section's usage to `total`.
struct UsageSection {
  explicit UsageSection(Usage& total) : total_(total), start_(usage_now()) {}
  ~UsageSection() { add_usage(total_, start_, usage_now()); }
  Usage& total_;
  Usage start_;
};

void set_usage_counters(benchmark::State& state, const Usage& usage, double operations) {
  double all = operations * static_cast<double>(state.iterations());
  if (syscalls().available())
    state.counters["syscalls/op"] = static_cast<double>(usage.syscalls) / all;
  state.counters["readB/op"] = static_cast<double>(usage.read_bytes) / all;
  state.counters["faults/op"] = static_cast<double>(usage.faults) / all;
}

// The peak resident memory of a benchmark over what the process held when
// it began: the kernel's high-water mark is reset at the start
// (/proc/self/clear_refs) and read at the end, so it takes in the pages of
// the maps a store touched as well as its own memory.
long status_kib(const char* field) {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + std::strlen(field));
  return 0;
}

class PeakMemory {
 public:
  PeakMemory() {
    std::ofstream("/proc/self/clear_refs") << "5";
    start_kib_ = status_kib("VmRSS:");
  }
  void set_counter(benchmark::State& state) const {
    state.counters["peakKiB"] = static_cast<double>(status_kib("VmHWM:") - start_kib_);
  }

 private:
  long start_kib_ = 0;
};

// ---- This index -----------------------------------------------------------

// The seam under the index for the whole run: POSIX, counting node reads
// (through read_at or a view) and writes; a sync is answered but not passed
// on.
class CountingFileIo : public ForwardingFileIo {
 public:
  CountingFileIo() : ForwardingFileIo(posix_file_io()) {}
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    ++reads;
    return ForwardingFileIo::read_at(handle, position, buffer, n);
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    ++writes;
    return ForwardingFileIo::write_at(handle, position, buffer, n);
  }
  const void* view_at(int handle, int64_t position, size_t n) override {
    const void* view = inner().view_at(handle, position, n);
    if (view != nullptr) ++reads;
    return view;
  }
  bool sync_file(int) override { return true; }
  long reads = 0;
  long writes = 0;
};

CountingFileIo& counting_io() {
  static CountingFileIo io;
  return io;
}

struct Counts {
  long reads = 0, writes = 0;
  Usage usage;
};

Counts counts_now() { return {counting_io().reads, counting_io().writes, usage_now()}; }

void add_counts(Counts& total, Counts before, Counts after) {
  total.reads += after.reads - before.reads;
  total.writes += after.writes - before.writes;
  add_usage(total.usage, before.usage, after.usage);
}

void set_node_counters(benchmark::State& state, Counts total, double operations, int height) {
  double all = operations * static_cast<double>(state.iterations());
  state.counters["reads/op"] = static_cast<double>(total.reads) / all;
  state.counters["writes/op"] = static_cast<double>(total.writes) / all;
  state.counters["height"] = height;
  set_usage_counters(state, total.usage, operations);
}

IndexEntry entry_of(const Key& key) {
  IndexEntry entry;
  std::memcpy(entry.key, key.text.c_str(), key.text.size() + 1);
  entry.rec_pos = key.rec_pos;
  return entry;
}

// Inserts the keys into a new index file and closes it; returns the height.
int build_index(const fs::path& path, const std::vector<Key>& keys) {
  KeyIndex index;
  index_create(path.c_str(), index, 1);
  for (const Key& key : keys) {
    IndexEntry entry = entry_of(key);
    index_insert(entry, index);
  }
  int height = index.header.height;
  index_close(index);
  return height;
}

// A built index file per key count, made once and only read afterwards.
const fs::path& built_index(int n, int* height) {
  static std::map<int, std::pair<fs::path, int>> built;
  auto it = built.find(n);
  if (it == built.end()) {
    fs::path path = work_folder() / ("built_" + std::to_string(n) + ".idx");
    int h = build_index(path, first_keys(n));
    it = built.emplace(n, std::make_pair(path, h)).first;
  }
  *height = it->second.second;
  return it->second.first;
}

void insert_this_index(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  fs::path path = work_folder() / "insert.idx";
  int height = 0;
  Counts total{};
  Counts before = counts_now();
  PeakMemory peak;
  for (auto _ : state) height = build_index(path, keys);
  add_counts(total, before, counts_now());
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
  set_node_counters(state, total, static_cast<double>(keys.size()), height);
}

void find_this_index(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  int height = 0;
  const fs::path& path = built_index(static_cast<int>(keys.size()), &height);
  Counts total{};
  long found = 0;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    KeyIndex index;
    index_open(path.c_str(), index, 1);
    Counts before = counts_now();
    state.ResumeTiming();
    for (const Key& key : keys) {
      IndexEntry entry = entry_of(key);
      found += index_find(entry, index);
    }
    state.PauseTiming();
    add_counts(total, before, counts_now());
    index_close(index);
    state.ResumeTiming();
  }
  if (found != static_cast<long>(keys.size() * state.iterations()))
    state.SkipWithError("lost keys");
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
  set_node_counters(state, total, static_cast<double>(keys.size()), height);
}

void walk_this_index(benchmark::State& state) {
  int n = key_count(state);
  int height = 0;
  const fs::path& path = built_index(n, &height);
  Counts total{};
  long walked = 0;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    KeyIndex index;
    index_open(path.c_str(), index, 1);
    Counts before = counts_now();
    state.ResumeTiming();
    index_go_first(index);
    IndexEntry entry;
    while (index_next(entry, index) == 1) ++walked;
    state.PauseTiming();
    add_counts(total, before, counts_now());
    index_close(index);
    state.ResumeTiming();
  }
  if (walked != static_cast<long>(n) * state.iterations()) state.SkipWithError("bad walk");
  peak.set_counter(state);
  set_rate(state, n);
  set_node_counters(state, total, n, height);
}

void delete_half_this_index(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  int height = 0;
  const fs::path& built = built_index(static_cast<int>(keys.size()), &height);
  fs::path path = work_folder() / "delete.idx";
  Counts total{};
  long deleted = 0;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(built, path, fs::copy_options::overwrite_existing);
    Counts before = counts_now();
    state.ResumeTiming();
    KeyIndex index;
    index_open(path.c_str(), index, 1);
    for (size_t i = 0; i < keys.size(); i += 2) {
      IndexEntry entry = entry_of(keys[i]);
      deleted += index_delete(entry, index);
    }
    index_close(index);
    state.PauseTiming();
    add_counts(total, before, counts_now());
    state.ResumeTiming();
  }
  double operations = static_cast<double>(keys.size() / 2);
  if (deleted != static_cast<long>(operations) * state.iterations()) state.SkipWithError("missed");
  peak.set_counter(state);
  set_rate(state, operations);
  set_node_counters(state, total, operations, height);
}

// ---- SQLite ---------------------------------------------------------------

enum class SqliteForm { TABLE_AND_INDEX, WITHOUT_ROWID };

struct SqliteSetup {
  const char* store;
  SqliteForm form;
  bool equal_memory;
};

const SqliteSetup SQLITE_SETUPS[] = {
    {SQLITE_MAPPED, SqliteForm::TABLE_AND_INDEX, true},
    {SQLITE_NO_ROWID, SqliteForm::WITHOUT_ROWID, true},
    {SQLITE_DEFAULT, SqliteForm::TABLE_AND_INDEX, false},
};

// More than any database of these runs grows to: the whole file is mapped,
// as the index's view maps its own.
constexpr long long MAP_BYTES = 1LL << 30;

// Opens the database; at equal memory a new file gets 1 KiB pages (the
// page size is kept in the file, so it only counts before the first table).
sqlite3* sqlite_open(const fs::path& path, const SqliteSetup& setup) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite_exec(db, "PRAGMA journal_mode=OFF");
  sqlite_exec(db, "PRAGMA synchronous=OFF");
  if (setup.equal_memory) {
    sqlite_exec(db, "PRAGMA page_size=1024");
    sqlite_exec(db, "PRAGMA cache_size=8");
    sqlite_exec(db, "PRAGMA locking_mode=EXCLUSIVE");
    std::string map = "PRAGMA mmap_size=" + std::to_string(MAP_BYTES);
    sqlite_exec(db, map.c_str());
    // A build may cap the map below what was asked; the run would then not
    // be the one described.
    sqlite3_stmt* asked = nullptr;
    sqlite3_prepare_v2(db, "PRAGMA mmap_size", -1, &asked, nullptr);
    if (sqlite3_step(asked) != SQLITE_ROW || sqlite3_column_int64(asked, 0) < MAP_BYTES) {
      std::fprintf(stderr, "sqlite: mmap_size is capped below %lld bytes\n", MAP_BYTES);
      std::abort();
    }
    sqlite3_finalize(asked);
  }
  return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  return statement;
}

// Either form holds exactly what this index's entries hold, the key and the
// record position: as the row id beside an index on the serial, or as the
// second column of the key of a table without row ids.
void sqlite_fill(sqlite3* db, const SqliteSetup& setup, const std::vector<Key>& keys) {
  if (setup.form == SqliteForm::TABLE_AND_INDEX) {
    sqlite_exec(db, "CREATE TABLE notes(serial TEXT, rec INTEGER PRIMARY KEY)");
    sqlite_exec(db, "CREATE INDEX notes_serial ON notes(serial)");
  } else {
    sqlite_exec(db,
                "CREATE TABLE notes(serial TEXT, rec INTEGER, PRIMARY KEY(serial, rec)) "
                "WITHOUT ROWID");
  }
  sqlite_exec(db, "BEGIN");
  sqlite3_stmt* insert = prepare(db, "INSERT INTO notes(serial, rec) VALUES(?1, ?2)");
  for (const Key& key : keys) {
    sqlite3_bind_text(insert, 1, key.text.c_str(), static_cast<int>(key.text.size()),
                      SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, key.rec_pos);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite_exec(db, "COMMIT");
}

// A database per form and key count, made once and only read afterwards.
const fs::path& built_sqlite(const SqliteSetup& setup, int n) {
  static std::map<std::string, fs::path> built;
  std::string name = std::string("built_") + setup.store + "_" + std::to_string(n) + ".db";
  auto it = built.find(name);
  if (it == built.end()) {
    fs::path made = work_folder() / name;
    sqlite3* db = sqlite_open(made, setup);
    sqlite_fill(db, setup, first_keys(n));
    sqlite3_close(db);
    it = built.emplace(name, made).first;
  }
  return it->second;
}

// At equal memory a run of reads is one read transaction; as SQLite comes,
// each statement is its own.
void sqlite_begin_reads(sqlite3* db, const SqliteSetup& setup) {
  if (setup.equal_memory) sqlite_exec(db, "BEGIN");
}
void sqlite_end_reads(sqlite3* db, const SqliteSetup& setup) {
  if (setup.equal_memory) sqlite_exec(db, "COMMIT");
}

void insert_sqlite(benchmark::State& state, const SqliteSetup* setup) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  fs::path path = work_folder() / "insert.db";
  Usage calls;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    sqlite3* db = sqlite_open(path, *setup);
    state.ResumeTiming();
    UsageSection section(calls);
    sqlite_fill(db, *setup, keys);
    sqlite3_close(db);
  }
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
  set_usage_counters(state, calls, static_cast<double>(keys.size()));
}

void find_sqlite(benchmark::State& state, const SqliteSetup* setup) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  sqlite3* db = sqlite_open(built_sqlite(*setup, static_cast<int>(keys.size())), *setup);
  sqlite3_stmt* find = prepare(db, "SELECT rec FROM notes WHERE serial = ?1 LIMIT 1");
  long found = 0;
  Usage calls;
  PeakMemory peak;
  for (auto _ : state) {
    UsageSection section(calls);
    sqlite_begin_reads(db, *setup);
    for (const Key& key : keys) {
      sqlite3_bind_text(find, 1, key.text.c_str(), static_cast<int>(key.text.size()),
                        SQLITE_STATIC);
      found += sqlite3_step(find) == SQLITE_ROW;
      sqlite3_reset(find);
    }
    sqlite_end_reads(db, *setup);
  }
  sqlite3_finalize(find);
  sqlite3_close(db);
  if (found != static_cast<long>(keys.size()) * state.iterations())
    state.SkipWithError("lost keys");
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
  set_usage_counters(state, calls, static_cast<double>(keys.size()));
}

void walk_sqlite(benchmark::State& state, const SqliteSetup* setup) {
  int n = key_count(state);
  sqlite3* db = sqlite_open(built_sqlite(*setup, n), *setup);
  sqlite3_stmt* walk = prepare(db, "SELECT serial, rec FROM notes ORDER BY serial");
  long walked = 0;
  Usage calls;
  PeakMemory peak;
  for (auto _ : state) {
    UsageSection section(calls);
    sqlite_begin_reads(db, *setup);
    while (sqlite3_step(walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(walk, 0));
      benchmark::DoNotOptimize(sqlite3_column_int(walk, 1));
      ++walked;
    }
    sqlite3_reset(walk);
    sqlite_end_reads(db, *setup);
  }
  sqlite3_finalize(walk);
  sqlite3_close(db);
  if (walked != static_cast<long>(n) * state.iterations()) state.SkipWithError("bad walk");
  peak.set_counter(state);
  set_rate(state, n);
  set_usage_counters(state, calls, n);
}

void delete_half_sqlite(benchmark::State& state, const SqliteSetup* setup) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  const fs::path& built = built_sqlite(*setup, static_cast<int>(keys.size()));
  fs::path path = work_folder() / "delete.db";
  long deleted = 0;
  Usage calls;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(built, path, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    UsageSection section(calls);
    sqlite3* db = sqlite_open(path, *setup);
    sqlite3_stmt* remove = prepare(db, "DELETE FROM notes WHERE serial = ?1 AND rec = ?2");
    sqlite_exec(db, "BEGIN");
    for (size_t i = 0; i < keys.size(); i += 2) {
      sqlite3_bind_text(remove, 1, keys[i].text.c_str(), static_cast<int>(keys[i].text.size()),
                        SQLITE_STATIC);
      sqlite3_bind_int(remove, 2, keys[i].rec_pos);
      if (sqlite3_step(remove) != SQLITE_DONE) std::abort();
      deleted += sqlite3_changes(db);
      sqlite3_reset(remove);
    }
    sqlite3_finalize(remove);
    sqlite_exec(db, "COMMIT");
    sqlite3_close(db);
  }
  double operations = static_cast<double>(keys.size() / 2);
  if (deleted != static_cast<long>(operations) * state.iterations()) state.SkipWithError("missed");
  peak.set_counter(state);
  set_rate(state, operations);
  set_usage_counters(state, calls, operations);
}

// ---- std::multimap ----------------------------------------------------------

using KeyMap = std::multimap<std::string, int32_t>;

KeyMap filled_map(const std::vector<Key>& keys) {
  KeyMap map;
  for (const Key& key : keys) map.emplace(key.text, key.rec_pos);
  return map;
}

void insert_multimap(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  PeakMemory peak;
  for (auto _ : state) {
    KeyMap map = filled_map(keys);
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
}

void find_multimap(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  KeyMap map = filled_map(keys);
  long found = 0;
  PeakMemory peak;
  for (auto _ : state)
    for (const Key& key : keys) found += map.find(key.text) != map.end();
  if (found != static_cast<long>(keys.size()) * state.iterations())
    state.SkipWithError("lost keys");
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
}

void walk_multimap(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  KeyMap map = filled_map(keys);
  PeakMemory peak;
  for (auto _ : state)
    for (const auto& [key, rec_pos] : map) {
      benchmark::DoNotOptimize(key.data());
      benchmark::DoNotOptimize(rec_pos);
    }
  peak.set_counter(state);
  set_rate(state, static_cast<double>(keys.size()));
}

void delete_half_multimap(benchmark::State& state) {
  const std::vector<Key>& keys = first_keys(key_count(state));
  const KeyMap full = filled_map(keys);
  long deleted = 0;
  PeakMemory peak;
  for (auto _ : state) {
    state.PauseTiming();
    KeyMap map = full;
    state.ResumeTiming();
    for (size_t i = 0; i < keys.size(); i += 2) {
      auto [first, last] = map.equal_range(keys[i].text);
      for (auto it = first; it != last; ++it)
        if (it->second == keys[i].rec_pos) {
          map.erase(it);
          ++deleted;
          break;
        }
    }
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  double operations = static_cast<double>(keys.size() / 2);
  if (deleted != static_cast<long>(operations) * state.iterations()) state.SkipWithError("missed");
  peak.set_counter(state);
  set_rate(state, operations);
}

// ---- Registration and the summary tables ----------------------------------

const char* const OPERATIONS[] = {"insert", "find", "walk", "delete_half"};
const char* const STORES[] = {THIS_INDEX, SQLITE_MAPPED, SQLITE_NO_ROWID, SQLITE_DEFAULT, MULTIMAP};
const char* const EQUAL_MEMORY_FORMS[] = {SQLITE_MAPPED, SQLITE_NO_ROWID};

void register_all() {
  using Fn = void (*)(benchmark::State&);
  using SqliteFn = void (*)(benchmark::State&, const SqliteSetup*);
  struct Row {
    const char* operation;
    Fn this_index;
    SqliteFn sqlite;
    Fn multimap;
  };
  const Row rows[] = {
      {"insert", insert_this_index, insert_sqlite, insert_multimap},
      {"find", find_this_index, find_sqlite, find_multimap},
      {"walk", walk_this_index, walk_sqlite, walk_multimap},
      {"delete_half", delete_half_this_index, delete_half_sqlite, delete_half_multimap},
  };
  // Every store at every size; one run of a million keys takes long enough
  // to time by itself, the smaller ones repeat for the usual half second.
  auto sized = [](benchmark::internal::Benchmark* run) {
    for (int n : SIZES) run->Arg(n);
    run->Unit(benchmark::kMillisecond)->UseRealTime();
  };
  for (const Row& row : rows) {
    std::string name = row.operation;
    sized(benchmark::RegisterBenchmark((name + "/" + THIS_INDEX).c_str(), row.this_index));
    for (const SqliteSetup& setup : SQLITE_SETUPS)
      sized(benchmark::RegisterBenchmark((name + "/" + setup.store).c_str(), row.sqlite, &setup));
    sized(benchmark::RegisterBenchmark((name + "/" + MULTIMAP).c_str(), row.multimap));
  }
}

// The console report, then for each size the stores side by side:
// operations per second with the ratio of this index to each equal-memory
// SQLite form, and system calls per operation; then those ratios alone by
// size, and this index's node reads and writes per operation by size. With
// --benchmark_repetitions the figures are the medians of the repetitions.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred) continue;
      bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
      if (run.run_type != Run::RT_Iteration && !median) continue;
      // Keyed as operation/store/keys, without the timing suffixes.
      std::string name = run.run_name.function_name + "/" + run.run_name.args;
      Result& result = results_[name];
      if (result.from_median && !median) continue;
      result.from_median = median;
      for (const auto& [counter_name, counter] : run.counters)
        result.counters[counter_name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print(
        "\n%s and %s: the index's access to memory: its file mapped whole\n"
        "(mmap_size 1 GiB), 1 KiB pages, cache_size 8, exclusive locking, reads in one\n"
        "transaction (table + index / WITHOUT ROWID); %s: as SQLite comes (4 KiB\n"
        "pages, 2 MB cache, no map, autocommit finds). All in this process, the files\n"
        "in the page cache. Ratios: this index's rate over each mapped form's.\n",
        SQLITE_MAPPED, SQLITE_NO_ROWID, SQLITE_DEFAULT);
    for (int n : SIZES) print_size(n);
    print_ratios();
    print_node_counts();
  }

 private:
  struct Result {
    bool from_median = false;
    std::map<std::string, double> counters;
  };

  void print_size(int n) {
    print("\n%-12s", (std::to_string(n) + " keys").c_str());
    for (const char* store : STORES) print(" %20s", store);
    print(" %9s %9s\n", "/mmap", "/norowid");
    for (const char* operation : OPERATIONS) {
      print("%-12s", operation);
      for (const char* store : STORES) print_figure(run_name(operation, store, n), "ops/s", 20, 0);
      for (const char* form : EQUAL_MEMORY_FORMS) print_ratio(operation, form, n);
      print("\n");
    }
    // What each run cost the process beside its time.
    const std::pair<const char*, int> figures[] = {
        {"syscalls/op", 2}, {"readB/op", 1}, {"faults/op", 3}, {"peakKiB", 0}};
    for (const auto& [counter, decimals] : figures) {
      print("%-12s\n", counter);
      for (const char* operation : OPERATIONS) {
        print(" %-11s", operation);
        for (const char* store : STORES)
          print_figure(run_name(operation, store, n), counter, 20, decimals);
        print("\n");
      }
    }
  }

  // The goal's figures: this index's rate over each equal-memory form's.
  void print_ratios() {
    for (const char* form : EQUAL_MEMORY_FORMS) {
      print("\n%-12s over %-22s", THIS_INDEX, form);
      for (int n : SIZES) print(" %9d", n);
      print("\n");
      for (const char* operation : OPERATIONS) {
        print("  %-37s", operation);
        for (int n : SIZES) print_ratio(operation, form, n);
        print("\n");
      }
    }
  }

  void print_node_counts() {
    print("\n%-12s %8s %7s %10s %10s %12s\n", THIS_INDEX, "keys", "height", "reads/op", "writes/op",
          "syscalls/op");
    for (const char* operation : OPERATIONS)
      for (int n : SIZES) {
        std::string name = run_name(operation, THIS_INDEX, n);
        if (!results_.count(name)) continue;
        print("%-12s %8d", operation, n);
        print_figure(name, "height", 7, 0);
        print_figure(name, "reads/op", 10, 3);
        print_figure(name, "writes/op", 10, 3);
        print_figure(name, "syscalls/op", 12, 2);
        print("\n");
      }
  }

  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    GetOutputStream() << line;
  }
  // A counter of a run in a column `width` wide, or "-" where the run or the
  // counter is missing (no system call count where the kernel gives none).
  void print_figure(const std::string& name, const char* counter, int width, int decimals) {
    if (has(name, counter))
      print(" %*.*f", width, decimals, value(name, counter));
    else
      print(" %*s", width, "-");
  }
  // This index's rate over `form`'s, "-" where either run is missing.
  void print_ratio(const char* operation, const char* form, int n) {
    double ours = rate(operation, THIS_INDEX, n);
    double theirs = rate(operation, form, n);
    if (ours > 0 && theirs > 0)
      print(" %9.2f", ours / theirs);
    else
      print(" %9s", "-");
  }
  // The name the library gives a run: operation/store/keys.
  static std::string run_name(const char* operation, const char* store, int keys) {
    return std::string(operation) + "/" + store + "/" + std::to_string(keys);
  }
  double rate(const char* operation, const char* store, int keys) const {
    return value(run_name(operation, store, keys), "ops/s");
  }
  bool has(const std::string& name, const char* counter) const {
    auto run = results_.find(name);
    return run != results_.end() && run->second.counters.count(counter) == 1;
  }
  double value(const std::string& name, const char* counter) const {
    auto run = results_.find(name);
    if (run == results_.end()) return 0;
    auto it = run->second.counters.find(counter);
    return it == run->second.counters.end() ? 0 : it->second;
  }
  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  // The index reports file errors through the console; give it a platform.
  FakePlatform platform;
  platform_install(&platform);
  file_io_install(&counting_io());

  // This benchmark's own flag, taken out before the library sees the rest.
  int kept = 1;
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--no_syscall_count") == 0)
      count_syscalls = false;
    else
      argv[kept++] = argv[i];
  }
  argc = kept;

  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  file_io_install(nullptr);
  fs::remove_all(work_folder());
  return 0;
}
