// Benchmark of the note register's changes on a real file system: one entry
// (append_note), one delete (index_delete of the entry) and one update (the
// old entry deleted, the changed note appended), each followed by the commit
// that makes it durable (commit_note_files: notes.dat synced, then the
// index), and the same changes without the commit, so that the cost of
// safety shows. Registers of 1,000, 10,000 and 100,000 notes are built once
// through the register layer and copied afresh for every run.
//
// The register runs over the journaled layer, as in the program, and a
// counting layer below it counts the bytes and calls that reach the files
// (the journal's included); syncs pass through to the disk. Figures per change: time, bytes
// written, write calls, and syncs (of files and of directories). A commit
// should cost in proportion to the nodes a change touched, not to the size
// of the register. The summary table after the usual report has one row per
// change, register size and mode.
#include <benchmark/benchmark.h>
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

#include "bench_folder.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/register_reset.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t SERIAL_SEED = 1970;
constexpr int SIZES[] = {1000, 10000, 100000};
constexpr int CHANGES_PER_RUN = 200;

// Counts what reaches the files below it.
class CountingFileIo : public ForwardingFileIo {
 public:
  using ForwardingFileIo::ForwardingFileIo;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    long written = ForwardingFileIo::write_at(handle, position, buffer, n);
    ++writes;
    if (written > 0) bytes += written;
    return written;
  }
  bool sync_file(int handle) override {
    ++syncs;
    return ForwardingFileIo::sync_file(handle);
  }
  bool sync_directory_of(const char* name) override {
    ++syncs;
    return ForwardingFileIo::sync_directory_of(name);
  }
  long writes = 0, bytes = 0, syncs = 0;
};

CountingFileIo& counting_io() {
  static CountingFileIo io(posix_file_io());
  return io;
}

fs::path work_folder() {
  static const fs::path folder = make_bench_folder("register_bench");
  return folder;
}

std::string serial_of(int note) {
  static std::vector<std::string> serials;
  static std::mt19937 rng(SERIAL_SEED);
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  while (static_cast<int>(serials.size()) <= note) {
    std::string serial = "S";
    while (serial.size() < 10) serial += ALPHABET[rng() % 36];
    serials.push_back(serial);
  }
  return serials[static_cast<size_t>(note)];
}

void fill_buffer(const std::string& serial, int variant) {
  NoteRecord& note = note_register().note_buffer;
  std::memset(&note, 0, sizeof note);
  std::strncpy(note.serial, serial.c_str(), SERIAL_MAX);
  static const char* const FACES[] = {"25", "50", "100", "500", "1000", "10000"};
  std::strcpy(note.face_value, FACES[variant % 6]);
  std::strcpy(note.issue_year, variant % 2 ? "68" : "70");
  std::strcpy(note.issue_month, variant % 3 ? "7" : "12");
}

// The register's files open in `dir`, as the program has them.
void open_register_in(const fs::path& dir) {
  fs::current_path(dir);
  reset_register_modules();
  open_note_files();
}

void close_register() {
  close_note_files();
  reset_register_modules();
}

// A register of `notes` notes, built once; notes i lies at position 25 * i.
const fs::path& built_register(int notes) {
  static std::map<int, fs::path> built;
  auto it = built.find(notes);
  if (it != built.end()) return it->second;
  fs::path dir = work_folder() / ("built_" + std::to_string(notes));
  fs::create_directory(dir);
  open_register_in(dir);
  for (int i = 0; i < notes; ++i) {
    fill_buffer(serial_of(i), i);
    if (register_append_uncommitted(note_register().note_buffer) != NoteChange::MADE) std::abort();
  }
  close_register();
  return built.emplace(notes, dir).first->second;
}

fs::path fresh_copy(int notes) {
  fs::path dir = work_folder() / "run";
  fs::remove_all(dir);
  fs::copy(built_register(notes), dir);
  return dir;
}

enum class Change { ENTRY, DELETE, UPDATE };
const char* const CHANGE_NAMES[] = {"entry", "delete", "update"};

IndexEntry entry_of_note(int note) {
  IndexEntry entry;
  std::strncpy(entry.key, serial_of(note).c_str(), sizeof entry.key - 1);
  entry.rec_pos = note * NOTE_RECORD_SIZE;
  return entry;
}

// One change to the open register; note `target` is the one deleted or
// updated, `fresh` the number of a serial not yet in the register.
void make_change(Change change, int target, int fresh) {
  NoteRegister& reg = note_register();
  switch (change) {
    case Change::ENTRY:
      fill_buffer(serial_of(fresh), fresh);
      if (register_append_uncommitted(note_register().note_buffer) != NoteChange::MADE)
        std::abort();
      break;
    case Change::DELETE: {
      IndexEntry entry = entry_of_note(target);
      if (index_delete(entry, reg.note_index) != 1) std::abort();
      break;
    }
    case Change::UPDATE: {
      IndexEntry entry = entry_of_note(target);
      if (index_delete(entry, reg.note_index) != 1) std::abort();
      if (!load_note(entry.rec_pos)) std::abort();
      std::strcpy(reg.note_buffer.face_value, "5000");
      if (register_append_uncommitted(note_register().note_buffer) != NoteChange::MADE)
        std::abort();
      break;
    }
  }
}

void bench_change(benchmark::State& state, Change change) {
  int notes = static_cast<int>(state.range(0));
  bool commit = state.range(1) != 0;
  fs::path dir = fresh_copy(notes);
  open_register_in(dir);
  CountingFileIo& io = counting_io();
  long writes = io.writes, bytes = io.bytes, syncs = io.syncs;
  int done = 0;
  for (auto _ : state) {
    // Distinct notes, spread over the whole register.
    int target = static_cast<int>((static_cast<int64_t>(done) * 7919) % notes);
    make_change(change, target, notes + 1000000 + done);
    if (commit) commit_note_files();
    ++done;
  }
  double changes = static_cast<double>(done);
  state.counters["bytes/change"] = static_cast<double>(io.bytes - bytes) / changes;
  state.counters["writes/change"] = static_cast<double>(io.writes - writes) / changes;
  state.counters["syncs/change"] = static_cast<double>(io.syncs - syncs) / changes;
  state.counters["height"] = note_register().note_index.header.height;
  state.counters["notes"] = notes;
  close_register();
}

void register_all() {
  for (int c = 0; c < 3; ++c) {
    Change change = static_cast<Change>(c);
    for (int commit : {1, 0}) {
      std::string name = std::string(CHANGE_NAMES[c]) + (commit ? "/committed" : "/uncommitted");
      auto* bench = benchmark::RegisterBenchmark(
          name.c_str(), [change](benchmark::State& state) { bench_change(state, change); });
      for (int notes : SIZES) bench->Args({notes, commit});
      bench->ArgNames({"notes", "commit"})
          ->Iterations(CHANGES_PER_RUN)
          ->Unit(benchmark::kMicrosecond)
          ->UseRealTime();
    }
  }
}

// The console report, then one table: per change, register size and mode,
// the time and the file traffic of one change.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  SummaryReporter() : ConsoleReporter(OO_Tabular) {}
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      if (run.error_occurred || run.run_type != Run::RT_Iteration) continue;
      Row row;
      row.name = run.run_name.function_name;
      row.notes = static_cast<int>(run.counters.at("notes").value);
      row.us_per_change = run.GetAdjustedRealTime();
      for (const char* counter : {"bytes/change", "writes/change", "syncs/change", "height"}) {
        auto it = run.counters.find(counter);
        row.counters[counter] = it == run.counters.end() ? 0 : it->second.value;
      }
      rows_.push_back(row);
    }
    ConsoleReporter::ReportRuns(runs);
  }

  void Finalize() override {
    ConsoleReporter::Finalize();
    print("\nregister in %s\n", work_folder().c_str());
    print("%-20s %8s %7s %12s %14s %14s %13s\n", "change", "notes", "height", "us/change",
          "bytes/change", "writes/change", "syncs/change");
    for (const Row& row : rows_) {
      print("%-20s %8d %7.0f %12.1f %14.1f %14.2f %13.2f\n", row.name.c_str(), row.notes,
            row.counters.at("height"), row.us_per_change, row.counters.at("bytes/change"),
            row.counters.at("writes/change"), row.counters.at("syncs/change"));
    }
  }

 private:
  struct Row {
    std::string name;
    int notes = 0;
    double us_per_change = 0;
    std::map<std::string, double> counters;
  };
  void print(const char* format, ...) __attribute__((format(printf, 2, 3))) {
    char line[256];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(line, sizeof line, format, arguments);
    va_end(arguments);
    GetOutputStream() << line;
  }
  std::vector<Row> rows_;
};

}  // namespace

int main(int argc, char** argv) {
  // The index and the register report file errors through the console.
  FakePlatform platform;
  platform_install(&platform);
  static JournaledFileIo journaled(counting_io(), {NOTE_INDEX_FILE});
  file_io_install(&journaled);

  register_all();
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();

  file_io_install(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work_folder());
  return 0;
}
