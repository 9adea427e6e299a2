// Benchmark of the keyed index against SQLite and std::multimap on the same
// serial-like keys: bulk insertion, a find of every key, a full walk and the
// deletion of half the entries. Every store gets the same keys in the same
// order; neither file-backed store syncs (SQLite runs with its journal and
// synchronous writes off, and the index's sync goes to a counting seam that
// does not pass it on), so the figures compare the work of the structures
// and their file traffic, not the disk.
//
// Besides operations per second, this index's runs count the seam's read and
// write calls per operation, next to the height of the tree, for trees of
// 1,000, 10,000 and 100,000 keys. A summary table with the three stores side
// by side is printed after the usual report.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "index/index.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"

namespace {

namespace fs = std::filesystem;

constexpr int KEY_COUNT = 100000;
constexpr uint32_t KEY_SEED = 1991;
constexpr const char* THIS_INDEX = "this_index";
constexpr const char* SQLITE = "sqlite";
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

std::vector<Key> first_keys(int n) {
  const std::vector<Key>& all = bench_keys();
  return std::vector<Key>(all.begin(), all.begin() + n);
}

fs::path work_folder() {
  static const fs::path folder = [] {
    std::string pattern = (fs::temp_directory_path() / "savnotes_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

void set_rate(benchmark::State& state, double operations) {
  state.counters["ops/s"] = benchmark::Counter(operations * static_cast<double>(state.iterations()),
                                               benchmark::Counter::kIsRate);
}

// ---- This index -----------------------------------------------------------

FileIo& posix_io() {
  file_io_install(nullptr);
  return file_io();
}

// The counting seam over the POSIX files, installed for the whole run.
FaultyFileIo& counting_io() {
  static FaultyFileIo io(posix_io());
  return io;
}

struct Counts {
  long reads = 0, writes = 0;
};

Counts counts_now() {
  return {counting_io().count(IoCall::READ), counting_io().count(IoCall::WRITE)};
}

void set_node_counters(benchmark::State& state, Counts before, Counts after, double operations,
                       int height) {
  double total = operations * static_cast<double>(state.iterations());
  state.counters["reads/op"] = static_cast<double>(after.reads - before.reads) / total;
  state.counters["writes/op"] = static_cast<double>(after.writes - before.writes) / total;
  state.counters["height"] = height;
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
  std::vector<Key> keys = first_keys(static_cast<int>(state.range(0)));
  fs::path path = work_folder() / "insert.idx";
  int height = 0;
  Counts before = counts_now();
  for (auto _ : state) height = build_index(path, keys);
  set_rate(state, static_cast<double>(keys.size()));
  set_node_counters(state, before, counts_now(), static_cast<double>(keys.size()), height);
}

void find_this_index(benchmark::State& state) {
  std::vector<Key> keys = first_keys(static_cast<int>(state.range(0)));
  int height = 0;
  const fs::path& path = built_index(static_cast<int>(keys.size()), &height);
  Counts total{};
  long found = 0;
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
    Counts after = counts_now();
    total.reads += after.reads - before.reads;
    total.writes += after.writes - before.writes;
    index_close(index);
    state.ResumeTiming();
  }
  if (found != static_cast<long>(keys.size() * state.iterations()))
    state.SkipWithError("lost keys");
  set_rate(state, static_cast<double>(keys.size()));
  set_node_counters(state, Counts{}, total, static_cast<double>(keys.size()), height);
}

void walk_this_index(benchmark::State& state) {
  int height = 0;
  const fs::path& path = built_index(KEY_COUNT, &height);
  Counts total{};
  long walked = 0;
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
    Counts after = counts_now();
    total.reads += after.reads - before.reads;
    total.writes += after.writes - before.writes;
    index_close(index);
    state.ResumeTiming();
  }
  if (walked != static_cast<long>(KEY_COUNT) * state.iterations()) state.SkipWithError("bad walk");
  set_rate(state, KEY_COUNT);
  set_node_counters(state, Counts{}, total, KEY_COUNT, height);
}

void delete_half_this_index(benchmark::State& state) {
  int height = 0;
  const fs::path& built = built_index(KEY_COUNT, &height);
  fs::path path = work_folder() / "delete.idx";
  const std::vector<Key>& keys = bench_keys();
  Counts total{};
  long deleted = 0;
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
    Counts after = counts_now();
    total.reads += after.reads - before.reads;
    total.writes += after.writes - before.writes;
    state.ResumeTiming();
  }
  double operations = static_cast<double>(keys.size() / 2);
  if (deleted != static_cast<long>(operations) * state.iterations()) state.SkipWithError("missed");
  set_rate(state, operations);
  set_node_counters(state, Counts{}, total, operations, height);
}

// ---- SQLite ---------------------------------------------------------------

void sqlite_exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
}

sqlite3* sqlite_open(const fs::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite_exec(db, "PRAGMA journal_mode=OFF");
  sqlite_exec(db, "PRAGMA synchronous=OFF");
  return db;
}

sqlite3_stmt* prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) std::abort();
  return statement;
}

// The record position is the row id, so the index on the serial column holds
// exactly what this index's entries hold: key and record position.
void sqlite_fill(sqlite3* db, const std::vector<Key>& keys) {
  sqlite_exec(db, "CREATE TABLE notes(serial TEXT, rec INTEGER PRIMARY KEY)");
  sqlite_exec(db, "CREATE INDEX notes_serial ON notes(serial)");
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

const fs::path& built_sqlite() {
  static const fs::path path = [] {
    fs::path made = work_folder() / "built.db";
    sqlite3* db = sqlite_open(made);
    sqlite_fill(db, bench_keys());
    sqlite3_close(db);
    return made;
  }();
  return path;
}

void insert_sqlite(benchmark::State& state) {
  fs::path path = work_folder() / "insert.db";
  for (auto _ : state) {
    state.PauseTiming();
    fs::remove(path);
    sqlite3* db = sqlite_open(path);
    state.ResumeTiming();
    sqlite_fill(db, bench_keys());
    sqlite3_close(db);
  }
  set_rate(state, KEY_COUNT);
}

void find_sqlite(benchmark::State& state) {
  sqlite3* db = sqlite_open(built_sqlite());
  sqlite3_stmt* find = prepare(db, "SELECT rec FROM notes WHERE serial = ?1 LIMIT 1");
  long found = 0;
  for (auto _ : state) {
    for (const Key& key : bench_keys()) {
      sqlite3_bind_text(find, 1, key.text.c_str(), static_cast<int>(key.text.size()),
                        SQLITE_STATIC);
      found += sqlite3_step(find) == SQLITE_ROW;
      sqlite3_reset(find);
    }
  }
  sqlite3_finalize(find);
  sqlite3_close(db);
  if (found != static_cast<long>(KEY_COUNT) * state.iterations()) state.SkipWithError("lost keys");
  set_rate(state, KEY_COUNT);
}

void walk_sqlite(benchmark::State& state) {
  sqlite3* db = sqlite_open(built_sqlite());
  sqlite3_stmt* walk = prepare(db, "SELECT serial, rec FROM notes ORDER BY serial");
  long walked = 0;
  for (auto _ : state) {
    while (sqlite3_step(walk) == SQLITE_ROW) {
      benchmark::DoNotOptimize(sqlite3_column_text(walk, 0));
      benchmark::DoNotOptimize(sqlite3_column_int(walk, 1));
      ++walked;
    }
    sqlite3_reset(walk);
  }
  sqlite3_finalize(walk);
  sqlite3_close(db);
  if (walked != static_cast<long>(KEY_COUNT) * state.iterations()) state.SkipWithError("bad walk");
  set_rate(state, KEY_COUNT);
}

void delete_half_sqlite(benchmark::State& state) {
  fs::path path = work_folder() / "delete.db";
  const std::vector<Key>& keys = bench_keys();
  long deleted = 0;
  for (auto _ : state) {
    state.PauseTiming();
    fs::copy_file(built_sqlite(), path, fs::copy_options::overwrite_existing);
    state.ResumeTiming();
    sqlite3* db = sqlite_open(path);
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
  set_rate(state, operations);
}

// ---- std::multimap ----------------------------------------------------------

using KeyMap = std::multimap<std::string, int32_t>;

KeyMap filled_map() {
  KeyMap map;
  for (const Key& key : bench_keys()) map.emplace(key.text, key.rec_pos);
  return map;
}

void insert_multimap(benchmark::State& state) {
  for (auto _ : state) {
    KeyMap map = filled_map();
    benchmark::DoNotOptimize(map.size());
    state.PauseTiming();
    map.clear();
    state.ResumeTiming();
  }
  set_rate(state, KEY_COUNT);
}

void find_multimap(benchmark::State& state) {
  KeyMap map = filled_map();
  long found = 0;
  for (auto _ : state)
    for (const Key& key : bench_keys()) found += map.find(key.text) != map.end();
  if (found != static_cast<long>(KEY_COUNT) * state.iterations()) state.SkipWithError("lost keys");
  set_rate(state, KEY_COUNT);
}

void walk_multimap(benchmark::State& state) {
  KeyMap map = filled_map();
  for (auto _ : state)
    for (const auto& [key, rec_pos] : map) {
      benchmark::DoNotOptimize(key.data());
      benchmark::DoNotOptimize(rec_pos);
    }
  set_rate(state, KEY_COUNT);
}

void delete_half_multimap(benchmark::State& state) {
  const KeyMap full = filled_map();
  const std::vector<Key>& keys = bench_keys();
  long deleted = 0;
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
  set_rate(state, operations);
}

// ---- Registration and the summary table -----------------------------------

const char* const OPERATIONS[] = {"insert", "find", "walk", "delete_half"};

void register_all() {
  using Fn = void (*)(benchmark::State&);
  struct Row {
    const char* operation;
    Fn this_index, sqlite, multimap;
    bool sized;  // this index also runs on smaller trees
  };
  const Row rows[] = {
      {"insert", insert_this_index, insert_sqlite, insert_multimap, true},
      {"find", find_this_index, find_sqlite, find_multimap, true},
      {"walk", walk_this_index, walk_sqlite, walk_multimap, false},
      {"delete_half", delete_half_this_index, delete_half_sqlite, delete_half_multimap, false},
  };
  for (const Row& row : rows) {
    std::string name = row.operation;
    auto* ours = benchmark::RegisterBenchmark((name + "/" + THIS_INDEX).c_str(), row.this_index);
    if (row.sized) ours->Arg(1000)->Arg(10000)->Arg(KEY_COUNT);
    ours->Unit(benchmark::kMillisecond)->UseRealTime();
    benchmark::RegisterBenchmark((name + "/" + SQLITE).c_str(), row.sqlite)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
    benchmark::RegisterBenchmark((name + "/" + MULTIMAP).c_str(), row.multimap)
        ->Unit(benchmark::kMillisecond)
        ->UseRealTime();
  }
}

// The console report, then one table of operations per second with the
// stores side by side and one of this index's file calls per operation.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      // Keyed as operation/store[/keys], without the timing suffixes.
      std::string name = run.run_name.function_name;
      if (!run.run_name.args.empty()) name += "/" + run.run_name.args;
      Result& result = results_[name];
      for (const auto& [name, counter] : run.counters) result[name] = counter.value;
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print("\n%-24s %14s %14s %14s\n", "operations per second", THIS_INDEX, SQLITE, MULTIMAP);
    for (const char* operation : OPERATIONS) {
      print("%-24s", operation);
      for (const char* store : {THIS_INDEX, SQLITE, MULTIMAP}) {
        bool sized = std::strcmp(store, THIS_INDEX) == 0 && has_sizes(operation);
        print(" %14.0f", value(run_name(operation, store, sized ? KEY_COUNT : 0), "ops/s"));
      }
      print("\n");
    }
    print("\n%-24s %8s %7s %10s %10s\n", "this index", "keys", "height", "reads/op", "writes/op");
    for (const char* operation : OPERATIONS)
      for (int n : {1000, 10000, KEY_COUNT}) {
        if (!has_sizes(operation) && n != KEY_COUNT) continue;
        std::string name = run_name(operation, THIS_INDEX, has_sizes(operation) ? n : 0);
        if (!results_.count(name)) continue;
        print("%-24s %8d %7.0f %10.3f %10.3f\n", operation, n, value(name, "height"),
              value(name, "reads/op"), value(name, "writes/op"));
      }
  }

 private:
  using Result = std::map<std::string, double>;
  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    GetOutputStream() << line;
  }
  // The name the library gives a run: operation/store, and /keys when sized.
  static std::string run_name(const char* operation, const char* store, int keys) {
    char name[96];
    if (keys > 0)
      std::snprintf(name, sizeof name, "%s/%s/%d", operation, store, keys);
    else
      std::snprintf(name, sizeof name, "%s/%s", operation, store);
    return name;
  }
  static bool has_sizes(const char* operation) {
    return std::strcmp(operation, "insert") == 0 || std::strcmp(operation, "find") == 0;
  }
  double value(const std::string& name, const char* counter) const {
    auto run = results_.find(name);
    if (run == results_.end()) return 0;
    auto it = run->second.find(counter);
    return it == run->second.end() ? 0 : it->second;
  }
  std::map<std::string, Result> results_;
};

}  // namespace

int main(int argc, char** argv) {
  // The index reports file errors through the console; give it a platform.
  FakePlatform platform;
  platform_install(&platform);
  counting_io().set_logging(false);
  counting_io().set_sync_passthrough(false);
  file_io_install(&counting_io());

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
