// Benchmark of `savnotes --check` and `savnotes --export csv` on registers of
// 1,000 to 10,000,000 notes in a real directory, beside SQLite's
// `PRAGMA integrity_check` over the same notes in a table with an index on
// the serial (SQLite as it comes: its default page size and cache).
//
// The registers are built through the register layer, as the program builds
// them; every note appended, then one commit. Every measured run is a whole
// process on both sides: the real savnotes binary runs the check and the
// export, and this benchmark started again with --sqlite-check runs the
// integrity check, each from exec to exit, its standard output going to a
// file in the register's directory (bench/child_launcher.h). Each time is
// the best of several runs, the files in the page cache; the system calls
// come from one more run that counts them, since counting slows every call.
// Beside the times: the bytes each run read through system calls, its page
// faults, and its peak resident memory; and for savnotes the bytes read over
// the size of notes.dat and notes.idx together. Figures only; nothing is
// asserted. With a folder as its argument, the benchmark leaves the
// registers there, for a look at them or a run of another build of the
// program on them; sizes after the folder replace the usual ones.
#include <sqlite3.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_sqlite.h"
#include "child_launcher.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/register_reset.h"

#ifndef SAVNOTES_BINARY
#error "SAVNOTES_BINARY names the savnotes program to run"
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t SERIAL_SEED = 1969;
constexpr int SIZES[] = {1000, 10000, 100000, 1000000, 10000000};
constexpr int RUNS = 5;
constexpr int RUNS_OF_THE_LARGEST = 3;

// The folder to keep the registers in; empty when they are removed.
fs::path& kept_folder() {
  static fs::path folder;
  return folder;
}

fs::path work_folder() {
  static const fs::path folder = [] {
    if (!kept_folder().empty()) return kept_folder();
    return make_bench_folder("check_bench");
  }();
  return folder;
}

struct Note {
  std::string serial, face_value, issue_year, issue_month;
};

// `count` notes with random ten-character serials, one in twenty repeating
// an earlier one, and a spread of face values and issue months.
std::vector<Note> make_notes(int count) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char* const FACES[] = {"25", "50", "75", "100", "200", "500", "1000", "10000"};
  std::mt19937 rng(SERIAL_SEED);
  std::vector<Note> notes;
  notes.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) {
    Note note;
    if (i > 0 && rng() % 20 == 0) {
      note.serial = notes[rng() % notes.size()].serial;
    } else {
      while (note.serial.size() < 10) note.serial += ALPHABET[rng() % 36];
    }
    note.face_value = FACES[rng() % 8];
    note.issue_year = std::to_string(67 + rng() % 4);
    note.issue_month = std::to_string(1 + rng() % 12);
    notes.push_back(note);
  }
  return notes;
}

void build_register(const fs::path& dir, const std::vector<Note>& notes) {
  fs::create_directory(dir);
  fs::current_path(dir);
  reset_register_modules();
  open_note_files();
  NoteRecord& record = note_register().note_buffer;
  for (const Note& note : notes) {
    std::memset(&record, 0, sizeof record);
    std::strcpy(record.serial, note.serial.c_str());
    std::strcpy(record.face_value, note.face_value.c_str());
    std::strcpy(record.issue_year, note.issue_year.c_str());
    std::strcpy(record.issue_month, note.issue_month.c_str());
    if (register_append_uncommitted(record) != NoteChange::MADE) std::abort();
  }
  commit_note_files();
  close_note_files();
  reset_register_modules();
  fs::current_path(work_folder());
}

// The same notes in a table with an index on the serial, SQLite's defaults
// left as they are.
void build_sqlite(const fs::path& path, const std::vector<Note>& notes) {
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
  sqlite_exec(db,
              "CREATE TABLE notes (serial TEXT NOT NULL, face_value TEXT NOT NULL, "
              "issue_year TEXT NOT NULL, issue_month TEXT NOT NULL)");
  sqlite_exec(db, "CREATE INDEX notes_serial ON notes (serial)");
  sqlite_exec(db, "BEGIN");
  sqlite3_stmt* insert = nullptr;
  if (sqlite3_prepare_v2(db, "INSERT INTO notes VALUES (?, ?, ?, ?)", -1, &insert, nullptr) !=
      SQLITE_OK)
    std::abort();
  for (const Note& note : notes) {
    sqlite3_bind_text(insert, 1, note.serial.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 2, note.face_value.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 3, note.issue_year.c_str(), -1, SQLITE_STATIC);
    sqlite3_bind_text(insert, 4, note.issue_month.c_str(), -1, SQLITE_STATIC);
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  sqlite_exec(db, "COMMIT");
  sqlite3_close(db);
}

// One integrity check on a new connection, in this process: the child's
// work under --sqlite-check. Status 0 when it answers "ok".
int sqlite_integrity_check(const char* path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  sqlite3_stmt* pragma = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &pragma, nullptr) != SQLITE_OK) return 1;
  bool ok = sqlite3_step(pragma) == SQLITE_ROW &&
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(pragma, 0)), "ok") == 0;
  sqlite3_finalize(pragma);
  sqlite3_close(db);
  std::printf("%s\n", ok ? "ok" : "not ok");
  return ok ? 0 : 1;
}

// The best time and the highest peak of `runs` runs, the largest reads and
// faults of them, and the system calls of one more run that counts them;
// aborts when a run fails.
ChildRun measured(ChildLauncher& launcher, const std::vector<std::string>& argv,
                  const fs::path& dir, const std::string& output, int runs) {
  ChildRun best;
  best.seconds = 1e300;
  for (int run = 0; run <= runs; ++run) {
    bool counting = run == runs;
    ChildRun one = launcher.run(argv, dir.string(), (dir / output).string(), counting);
    if (one.status != 0) {
      std::fprintf(stderr, "%s in %s ended with status %d\n", argv[1].c_str(), dir.c_str(),
                   one.status);
      std::abort();
    }
    if (counting) {
      best.syscalls = one.syscalls;
      break;
    }
    best.seconds = std::min(best.seconds, one.seconds);
    best.peak_kib = std::max(best.peak_kib, one.peak_kib);
    best.read_bytes = std::max(best.read_bytes, one.read_bytes);
    best.read_calls = std::max(best.read_calls, one.read_calls);
    best.faults = std::max(best.faults, one.faults);
    best.status = one.status;
  }
  return best;
}

struct Figures {
  int notes = 0;
  long long index_bytes = 0, data_bytes = 0, csv_bytes = 0;
  ChildRun check, sqlite, export_csv;
};

Figures measure(ChildLauncher& launcher, const std::string& self, int count) {
  Figures f;
  f.notes = count;
  fs::path dir = work_folder() / ("register_" + std::to_string(count));
  fs::path database = work_folder() / ("notes_" + std::to_string(count) + ".sqlite");
  {
    std::vector<Note> notes = make_notes(count);
    build_register(dir, notes);
    build_sqlite(database, notes);
  }
  f.index_bytes = static_cast<long long>(fs::file_size(dir / NOTE_INDEX_FILE));
  f.data_bytes = static_cast<long long>(fs::file_size(dir / NOTE_DATA_FILE));
  int runs = count >= 10000000 ? RUNS_OF_THE_LARGEST : RUNS;
  f.check = measured(launcher, {SAVNOTES_BINARY, "--check"}, dir, "check.out", runs);
  f.export_csv = measured(launcher, {SAVNOTES_BINARY, "--export", "csv", "--month", "1991-11"}, dir,
                          "export.out", runs);
  f.sqlite =
      measured(launcher, {self, "--sqlite-check", database.string()}, dir, "sqlite.out", runs);
  f.csv_bytes = static_cast<long long>(fs::file_size(dir / "export.out"));
  if (kept_folder().empty()) {
    fs::remove_all(dir);
    fs::remove(database);
  }
  return f;
}

std::string calls_text(long calls) { return calls < 0 ? "-" : std::to_string(calls); }

double mib(long long bytes) { return static_cast<double>(bytes) / (1024.0 * 1024.0); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--sqlite-check") == 0)
    return sqlite_integrity_check(argv[2]);
  if (argc > 1) {
    kept_folder() = fs::absolute(argv[1]);
    fs::create_directories(kept_folder());
  }
  std::vector<int> sizes(std::begin(SIZES), std::end(SIZES));
  if (argc > 2) sizes.clear();
  for (int i = 2; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  std::string self = fs::canonical("/proc/self/exe").string();
  ChildLauncher launcher;
  launcher.start();
  // The register reports file errors through the console.
  FakePlatform platform;
  platform_install(&platform);
  static JournaledFileIo journaled(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&journaled);

  std::vector<Figures> all;
  for (int notes : sizes) {
    std::fprintf(stderr, "building and measuring a register of %d notes ...\n", notes);
    all.push_back(measure(launcher, self, notes));
  }
  launcher.stop();

  std::printf("savnotes: %s; SQLite %s\n", SAVNOTES_BINARY, sqlite3_libversion());
  std::printf(
      "whole processes on both sides, exec to exit; best of %d runs (%d at 10,000,000), files in\n"
      "the page cache. ms: time; calls: system calls (\"-\": cannot be counted here); read MiB:\n"
      "bytes read by system calls; faults: page faults (maps and memory); peak MiB: peak\n"
      "resident memory; read/files: read MiB over notes.dat and notes.idx together.\n\n",
      RUNS, RUNS_OF_THE_LARGEST);
  std::printf("%9s %-7s %10s %7s %10s %10s %9s %9s %10s\n", "notes", "run", "ms", "/ sqlite",
              "calls", "read MiB", "faults", "peak MiB", "read/files");
  for (const Figures& f : all) {
    double files = static_cast<double>(f.index_bytes + f.data_bytes);
    for (const auto& [name, run] : {std::pair<const char*, const ChildRun*>{"check", &f.check},
                                    {"sqlite", &f.sqlite},
                                    {"export", &f.export_csv}}) {
      std::string ratio = "";
      if (run != &f.export_csv) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", run->seconds / f.sqlite.seconds);
        ratio = text;
      }
      std::string share = "";
      if (run != &f.sqlite) {
        char text[32];
        std::snprintf(text, sizeof text, "%.2f", static_cast<double>(run->read_bytes) / files);
        share = text;
      }
      std::printf("%9d %-7s %10.2f %7s %10s %10.1f %9lld %9.1f %10s\n", f.notes, name,
                  run->seconds * 1000, ratio.c_str(), calls_text(run->syscalls).c_str(),
                  mib(run->read_bytes), run->faults, static_cast<double>(run->peak_kib) / 1024.0,
                  share.c_str());
    }
  }
  std::printf("\n%9s %11s %11s %11s\n", "notes", "idx bytes", "dat bytes", "csv bytes");
  for (const Figures& f : all)
    std::printf("%9d %11lld %11lld %11lld\n", f.notes, f.index_bytes, f.data_bytes, f.csv_bytes);
  std::printf("\nGrowth of the time from one size to the next (x10 notes):\n");
  for (size_t i = 1; i < all.size(); ++i)
    std::printf("%d -> %d notes: check x%.1f, sqlite x%.1f, export x%.1f\n", all[i - 1].notes,
                all[i].notes, all[i].check.seconds / all[i - 1].check.seconds,
                all[i].sqlite.seconds / all[i - 1].sqlite.seconds,
                all[i].export_csv.seconds / all[i - 1].export_csv.seconds);

  file_io_install(nullptr);
  fs::current_path(fs::temp_directory_path());
  if (kept_folder().empty()) fs::remove_all(work_folder());
  return 0;
}
