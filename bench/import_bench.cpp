// Benchmark of `savnotes --import csv` beside the sqlite3 shell's `.import`
// of the same CSV file into a table with a primary key on the serial, in
// one transaction: 100,000 and 1,000,000 notes into an empty register (an
// empty directory, a new database) and into one of 1,000,000 notes.
//
// Both sides are whole processes started the same way: savnotes in the
// register's directory, sqlite3 on the database file given the statements
// as its arguments (BEGIN, .import --csv --skip 1, COMMIT). Each is timed
// from its fork to its end, files in the page cache, and its peak resident
// memory read from wait4's rusage; its syncs (fsync, fdatasync and
// sync_file_range) are counted by the kernel's tracepoints for the child
// alone where tracefs is mounted and the process may open them ("-" where
// not). The children are started by the benchmarks' launcher
// (bench/child_launcher.h), forked before this process holds anything big.
//
// The CSV files are exports: registers of random notes (serials of 8 to 12
// letters and digits, unique across every file, so that the primary key
// takes them all) are built through the register layer and exported by the
// savnotes binary; every column of the export goes into the table. Each
// run starts from a fresh copy of the register or database it imports into.
// Figures only; nothing is asserted but that every run succeeds.
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_register.h"
#include "child_launcher.h"
#include "notes/register/note_register.h"

#ifndef SAVNOTES_BINARY
#error "SAVNOTES_BINARY names the savnotes program to run"
#endif
#ifndef SQLITE3_SHELL
#error "SQLITE3_SHELL names the sqlite3 shell to run, or is empty"
#endif

namespace {

namespace fs = std::filesystem;

constexpr uint32_t SERIAL_SEED = 1967;
constexpr int RUNS = 3;
constexpr int BASE_NOTES = 1000000;
constexpr int IMPORT_SIZES[] = {100000, 1000000};

fs::path work_folder() {
  static const fs::path folder = make_bench_folder("import_bench");
  return folder;
}

// A program's run: its arguments, the directory it runs in and the file its
// standard output goes to.
struct Request {
  std::string directory;
  std::string output;
  std::vector<std::string> arguments;
};

ChildRun run(ChildLauncher& launcher, const Request& request) {
  return launcher.run(request.arguments, request.directory, request.output, false);
}

// Notes for every file, their serials unique across all of them.
std::vector<std::vector<NoteRecord>> make_note_sets(const std::vector<int>& counts) {
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  static const char* const FACES[] = {"25",  "50",   "75",   "100",  "200",
                                      "500", "1000", "5000", "10000"};
  std::mt19937 rng(SERIAL_SEED);
  std::set<std::string> used;
  std::vector<std::vector<NoteRecord>> sets;
  for (int count : counts) {
    std::vector<NoteRecord> notes(static_cast<size_t>(count));
    for (NoteRecord& note : notes) {
      std::string serial;
      do {
        serial.clear();
        size_t length = 8 + rng() % 5;
        for (size_t c = 0; c < length; ++c) serial += ALPHABET[rng() % 36];
      } while (!used.insert(serial).second);
      std::memset(&note, 0, sizeof note);
      std::memcpy(note.serial, serial.data(), serial.size());
      std::snprintf(note.face_value, sizeof note.face_value, "%s", FACES[rng() % 9]);
      std::snprintf(note.issue_year, sizeof note.issue_year, "%d",
                    67 + static_cast<int>(rng() % 4));
      std::snprintf(note.issue_month, sizeof note.issue_month, "%d",
                    1 + static_cast<int>(rng() % 12));
    }
    sets.push_back(std::move(notes));
  }
  return sets;
}

// The register of `notes` made in `dir`, as bench_register.h makes one.
void build_register_in(const fs::path& dir, const std::vector<NoteRecord>& notes) {
  fs::create_directories(dir);
  fs::path back = fs::current_path();
  fs::current_path(dir);
  build_register(notes);
  fs::current_path(back);
}

void require(const ChildRun& run, const std::string& what) {
  if (run.status != 0) {
    std::fprintf(stderr, "%s ended with status %d\n", what.c_str(), run.status);
    std::abort();
  }
}

std::string first_line(const fs::path& file) {
  std::ifstream in(file);
  std::string line;
  std::getline(in, line);
  return line;
}

const char* const TABLE =
    "CREATE TABLE notes (serial TEXT PRIMARY KEY, face_value TEXT, issue_year TEXT, "
    "issue_month TEXT, redemption_month TEXT, current_value TEXT, purchase_price TEXT, "
    "interest_earned TEXT, percent_earned TEXT, not_valued_because TEXT, final_maturity TEXT, "
    "still_earns_interest TEXT, annual_yield_percent TEXT)";

std::vector<std::string> sqlite_import(const fs::path& database, const fs::path& csv) {
  return {SQLITE3_SHELL, database.string(), "BEGIN;",
          ".import --csv --skip 1 " + csv.string() + " notes", "COMMIT;"};
}

// A fresh copy of `from` (a register's directory or a database) at `to`;
// nothing there when `from` is empty.
void fresh_copy(const fs::path& from, const fs::path& to) {
  fs::remove_all(to);
  if (from.empty()) return;
  fs::copy(from, to, fs::copy_options::recursive);
}

struct Case {
  int notes;
  bool into_full;
  ChildRun savnotes, sqlite;
  long long index_bytes = 0;
  std::string summary;
};

ChildRun best_of(ChildLauncher& launcher, const std::function<Request()>& prepare,
                 const std::string& what) {
  ChildRun best;
  best.seconds = 1e300;
  for (int n = 0; n < RUNS; ++n) {
    ChildRun one = run(launcher, prepare());
    require(one, what);
    best.seconds = std::min(best.seconds, one.seconds);
    best.peak_kib = std::max(best.peak_kib, one.peak_kib);
    best.syncs = one.syncs;
    best.status = one.status;
  }
  return best;
}

}  // namespace

int main() {
  ChildLauncher launcher;
  launcher.start();
  const fs::path folder = work_folder();
  const bool have_sqlite = std::string(SQLITE3_SHELL).size() > 0 && fs::exists(SQLITE3_SHELL);

  std::fprintf(stderr, "making the notes and their exports ...\n");
  std::vector<int> counts = {BASE_NOTES};
  for (int size : IMPORT_SIZES) counts.push_back(size);
  std::vector<std::vector<NoteRecord>> sets = make_note_sets(counts);
  std::vector<fs::path> csv_files;
  for (size_t i = 0; i < sets.size(); ++i) {
    fs::path dir = folder / ("made_" + std::to_string(i));
    build_register_in(dir, sets[i]);
    fs::path csv = folder / ("notes_" + std::to_string(i) + ".csv");
    require(run(launcher, {dir.string(),
                           csv.string(),
                           {SAVNOTES_BINARY, "--export", "csv", "--month", "1991-11"}}),
            "the export");
    csv_files.push_back(csv);
    if (i > 0) fs::remove_all(dir);
  }
  sets.clear();
  sets.shrink_to_fit();
  // The full register and database the imports go into.
  const fs::path full_register = folder / "made_0";
  const fs::path full_database = folder / "full.sqlite";
  if (have_sqlite) {
    require(run(launcher, {folder.string(),
                           (folder / "sqlite.out").string(),
                           {SQLITE3_SHELL, full_database.string(), std::string(TABLE) + ";"}}),
            "sqlite3 making the table");
    require(run(launcher, {folder.string(), (folder / "sqlite.out").string(),
                           sqlite_import(full_database, csv_files[0])}),
            "sqlite3 filling the table");
    fs::path empty_database = folder / "empty.sqlite";
    require(run(launcher, {folder.string(),
                           (folder / "sqlite.out").string(),
                           {SQLITE3_SHELL, empty_database.string(), std::string(TABLE) + ";"}}),
            "sqlite3 making the table");
  }

  std::vector<Case> cases;
  for (bool into_full : {false, true}) {
    for (size_t k = 0; k < std::size(IMPORT_SIZES); ++k) {
      Case c;
      c.notes = IMPORT_SIZES[k];
      c.into_full = into_full;
      std::fprintf(stderr, "importing %d notes into %s ...\n", c.notes,
                   into_full ? "a register of 1,000,000" : "an empty register");
      const fs::path csv = csv_files[k + 1];
      const fs::path target = folder / "target";
      const fs::path summary = folder / "savnotes.out";
      c.savnotes = best_of(
          launcher,
          [&] {
            fresh_copy(into_full ? full_register : fs::path(), target);
            fs::create_directories(target);
            return Request{target.string(),
                           summary.string(),
                           {SAVNOTES_BINARY, "--import", "csv", csv.string()}};
          },
          "savnotes --import");
      c.index_bytes = static_cast<long long>(fs::file_size(target / NOTE_INDEX_FILE));
      c.summary = first_line(summary);
      if (have_sqlite) {
        const fs::path database = folder / "target.sqlite";
        c.sqlite = best_of(
            launcher,
            [&] {
              fs::remove(database);
              fs::copy_file(into_full ? full_database : folder / "empty.sqlite", database);
              return Request{folder.string(), (folder / "sqlite.out").string(),
                             sqlite_import(database, csv)};
            },
            "sqlite3 .import");
      }
      cases.push_back(c);
    }
  }
  launcher.stop();

  std::printf("savnotes: %s\nsqlite3: %s\n", SAVNOTES_BINARY,
              have_sqlite ? SQLITE3_SHELL : "(not found: its columns are empty)");
  std::printf(
      "best time of %d runs, files in the page cache; times in milliseconds, memory in MB\n\n",
      RUNS);
  std::printf("%9s %-10s %10s %10s %7s %8s %8s %8s %6s %6s %11s\n", "notes", "into", "savnotes",
              "sqlite3", "ratio", "sav MB", "sql MB", "bound MB", "syncs", "sql sy", "idx bytes");
  auto syncs = [](long n) { return n < 0 ? std::string("-") : std::to_string(n); };
  for (const Case& c : cases) {
    double bound = 64.0 + static_cast<double>(c.index_bytes) / (1024.0 * 1024.0);
    std::printf("%9d %-10s %10.1f %10.1f %7.2f %8.1f %8.1f %8.1f %6s %6s %11lld\n", c.notes,
                c.into_full ? "1M notes" : "empty", c.savnotes.seconds * 1000,
                c.sqlite.seconds * 1000, have_sqlite ? c.savnotes.seconds / c.sqlite.seconds : 0.0,
                static_cast<double>(c.savnotes.peak_kib) / 1024.0,
                static_cast<double>(c.sqlite.peak_kib) / 1024.0, bound,
                syncs(c.savnotes.syncs).c_str(), syncs(c.sqlite.syncs).c_str(), c.index_bytes);
  }
  std::printf(
      "\nsavnotes: savnotes --import csv FILE in the register's directory; sqlite3: the shell "
      "with\n"
      "BEGIN; .import --csv --skip 1 FILE notes; COMMIT; on a table of the export's columns with\n"
      "a primary key on the serial. Both whole processes, process start included. ratio:\n"
      "savnotes / sqlite3; MB: the child's peak resident memory (ru_maxrss); bound: 64 MB and\n"
      "the size of notes.idx after the import; syncs: fsync, fdatasync and sync_file_range\n"
      "calls of the child; idx bytes: notes.idx after the import.\n");
  for (const Case& c : cases)
    std::printf("%d into %s: %s\n", c.notes, c.into_full ? "1M" : "empty", c.summary.c_str());

  fs::current_path(fs::temp_directory_path());
  fs::remove_all(folder);
  return 0;
}
