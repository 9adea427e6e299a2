// The all-notes report against SQLite answering the same report as one
// query, side by side in one run, on registers of 1,000 to 1,000,000 notes
// in a real directory.
//
// The register is made through the program's own code (appended, then
// committed) over the journaled layer on the POSIX seam, as the program
// keeps it. The same notes go into a SQLite database with SQLite's defaults:
// a table of notes with an index on the serial, and a table of what $25 of
// each issue month is worth in the report's month.
//
// Every measured run is a fresh process (this program started again with
// --child), so that its peak memory is its own:
//   print   the copy, the sort index and the report on paper, to printer.txt
//   screen  the same up to the first screen page, which is where a user
//           starts reading; the run goes on through every page, untimed, to
//           fingerprint each page the screen shows
//   sqlite  one query joining the notes with the value table, ordered by
//           year, month and descending serial, each row written out to a
//           file in the printed line's format
// Each time is the best of several runs; the system calls (where the kernel
// lets them be counted) come from one more run that counts them, since
// counting slows every call; beside them the process's peak resident memory. The
// fingerprints of printer.txt and of the screen pages are printed so that
// two builds can be compared byte for byte. The files were just written, so
// they are in the page cache. Sizes may be given as arguments; with
// SAVNOTES_BENCH_KEEP set, the registers are kept. Figures only; nothing is
// asserted.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "notes/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/printer_file.h"
#include "support/fake_platform.h"
#include "support/module_reset.h"
#include "support/register_reset.h"
#include "syscall_counter.h"
#include "valuation/redemption_values.h"
#include "valuation/reports/all_notes_report.h"
#include "valuation/reports/sort_files.h"
#include "window/video_detect.h"
#include "window/window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t REGISTER_SEED = 1967;
const int DEFAULT_SIZES[] = {1000, 10000, 100000, 1000000};
constexpr const char* SQLITE_FILE = "notes.db";
constexpr const char* SQLITE_OUTPUT = "sqlite_report.txt";
constexpr const char* RESULT_FILE = "child_result.txt";
// The report's month: the first period key, November 1991.
constexpr int PERIOD_KEY = '1';

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

uint64_t fnv1a(uint64_t hash, const void* bytes, size_t n) {
  const auto* p = static_cast<const unsigned char*>(bytes);
  for (size_t i = 0; i < n; ++i) hash = (hash ^ p[i]) * 0x100000001b3ULL;
  return hash;
}
constexpr uint64_t FNV_START = 0xcbf29ce484222325ULL;

uint64_t file_fingerprint(const char* name) {
  std::ifstream in(name, std::ios::binary);
  std::vector<char> chunk(1 << 16);
  uint64_t hash = FNV_START;
  while (in) {
    in.read(chunk.data(), static_cast<std::streamsize>(chunk.size()));
    hash = fnv1a(hash, chunk.data(), static_cast<size_t>(in.gcount()));
  }
  return hash;
}

// ---- The notes ---------------------------------------------------------------

// The register as the program keeps it, in the current directory.
void build_register(const std::vector<NoteRecord>& notes) {
  FakePlatform platform;
  platform_install(&platform);
  JournaledFileIo files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&files);
  reset_register_modules();
  open_note_files();
  for (const NoteRecord& note : notes)
    if (register_append_uncommitted(note) != NoteChange::MADE) std::abort();
  close_note_files();
  reset_register_modules();
  file_io_install(nullptr);
  platform_install(nullptr);
}

void sqlite_exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s\n", error);
    std::exit(1);
  }
}

// The same notes in SQLite, with what $25 of each issue month is worth in
// the report's month (a missing row: not valued).
void build_sqlite(const std::vector<NoteRecord>& notes) {
  std::remove(SQLITE_FILE);
  sqlite3* db = nullptr;
  if (sqlite3_open(SQLITE_FILE, &db) != SQLITE_OK) std::abort();
  sqlite_exec(db,
              "CREATE TABLE notes(serial TEXT, face INTEGER, year INTEGER, month INTEGER);"
              "CREATE INDEX notes_by_serial ON notes(serial);"
              "CREATE TABLE worth(year INTEGER, month INTEGER, cents INTEGER,"
              " PRIMARY KEY(year, month));"
              "BEGIN");
  sqlite3_stmt* insert = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO notes VALUES(?, ?, ?, ?)", -1, &insert, nullptr);
  for (const NoteRecord& note : notes) {
    sqlite3_bind_text(insert, 1, note.serial, -1, SQLITE_STATIC);
    sqlite3_bind_int(insert, 2, std::atoi(note.face_value));
    sqlite3_bind_int(insert, 3, std::atoi(note.issue_year));
    sqlite3_bind_int(insert, 4, std::atoi(note.issue_month));
    if (sqlite3_step(insert) != SQLITE_DONE) std::abort();
    sqlite3_reset(insert);
  }
  sqlite3_finalize(insert);
  CalendarMonth redemption = period_month(PERIOD_KEY);
  for (int year = 67; year <= 70; ++year)
    for (int month = 1; month <= 12; ++month) {
      RedemptionValue value = redemption_value(CalendarMonth::of(1900 + year, month), redemption);
      if (value.status != RedemptionStatus::VALUED) continue;
      std::string row = "INSERT INTO worth VALUES(" + std::to_string(year) + "," +
                        std::to_string(month) + "," + std::to_string(value.cents) + ")";
      sqlite_exec(db, row.c_str());
    }
  sqlite_exec(db, "COMMIT");
  sqlite3_close(db);
}

// ---- The measured runs (in the child) ----------------------------------------

struct ChildResult {
  double seconds = 0;        // the measured part
  long syscalls = -1;        // in the measured part; -1: not countable
  uint64_t fingerprint = 0;  // printer.txt, the screen pages, or the query's output
  long lines = 0;            // printed lines or screen pages or rows
  long peak_kib = 0;         // the process's peak resident memory
};

// The peak resident memory of this process image. The rusage of a child
// would count what the parent held when it forked, as the kernel keeps that
// figure across exec.
long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The fake platform's screen and keys, with printer.txt as the program's
// printer writes it.
class BenchPlatform : public FakePlatform {
 public:
  PrinterFile printer{"printer.txt"};
  void printer_start_job() override { printer.start_job(); }
  void printer_write(const char* bytes, size_t n) override { printer.write(bytes, n); }
  std::string printer_job_failure() override { return printer.failure(); }
  bool printer_cancel_job() override { return printer.cancel_job(); }

  // After the scripted keys every key read is a pause between pages (or
  // the last, under the totals): the first one marks the first page shown.
  int read_key_code() override {
    if (keys_left() > 0) return FakePlatform::read_key_code();
    if (pauses++ == 0) on_first_page();
    std::string page = screen_text();
    pages = fnv1a(pages, page.data(), page.size());
    return ' ';
  }
  void (*on_first_page)() = [] {};
  long pauses = 0;
  uint64_t pages = FNV_START;
};

SyscallCounter* counter = nullptr;
Clock::time_point run_start;
long syscalls_at_start = 0;
ChildResult result;

void start_measuring() {
  syscalls_at_start = counter->now();
  run_start = Clock::now();
}

void stop_measuring() {
  result.seconds = seconds_since(run_start);
  result.syscalls = counter->between(syscalls_at_start, counter->now());
}

void run_report(char output) {
  BenchPlatform platform;
  platform_install(&platform);
  reset_screen_modules();
  JournaledFileIo files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&files);
  reset_register_modules();
  sort_files_reset();
  detect_video();
  init_windows(0x70, 1, 0);
  open_note_files();
  std::remove("printer.txt");
  platform.push_keys({PERIOD_KEY, output});
  if (output == 'P')
    platform.push_keys({' '});  // the caution before printing
  else
    platform.on_first_page = stop_measuring;

  start_measuring();
  build_sort_data_file();
  build_sort_index();
  all_notes_report();
  close_sort_index();
  if (output == 'P') {
    stop_measuring();
    platform.printer.close();
    result.fingerprint = file_fingerprint("printer.txt");
  } else {
    result.fingerprint = platform.pages;
    result.lines = platform.pauses;
  }
  close_sort_files();
  close_note_files();
}

void run_sqlite() {
  start_measuring();
  sqlite3* db = nullptr;
  if (sqlite3_open(SQLITE_FILE, &db) != SQLITE_OK) std::abort();
  sqlite3_stmt* query = nullptr;
  const char* sql =
      "SELECT n.serial, n.face, n.year, n.month, w.cents * n.face / 25 AS cents"
      " FROM notes n LEFT JOIN worth w ON w.year = n.year AND w.month = n.month"
      " ORDER BY n.year, n.month, n.serial DESC";
  if (sqlite3_prepare_v2(db, sql, -1, &query, nullptr) != SQLITE_OK) std::abort();
  std::FILE* out = std::fopen(SQLITE_OUTPUT, "wb");
  while (sqlite3_step(query) == SQLITE_ROW) {
    double current = static_cast<double>(sqlite3_column_int64(query, 4)) / 100.0;
    double face = sqlite3_column_int(query, 1);
    double interest = sqlite3_column_type(query, 4) == SQLITE_NULL ? 0 : current - face;
    std::fprintf(out, "     %-13s $%-7d 19%-6d %-7d %-9.2f %-11.2f %-6.2f\n",
                 reinterpret_cast<const char*>(sqlite3_column_text(query, 0)),
                 sqlite3_column_int(query, 1), sqlite3_column_int(query, 2),
                 sqlite3_column_int(query, 3), current, interest, interest / face * 100);
    ++result.lines;
  }
  std::fclose(out);
  sqlite3_finalize(query);
  sqlite3_close(db);
  stop_measuring();
  result.fingerprint = file_fingerprint(SQLITE_OUTPUT);
}

// `counting`: the run counts its system calls, which slows each of them, so
// its time is not used.
int child_main(const char* kind, bool counting) {
  SyscallCounter syscalls(counting);
  counter = &syscalls;
  if (std::strcmp(kind, "print") == 0)
    run_report('P');
  else if (std::strcmp(kind, "screen") == 0)
    run_report('S');
  else
    run_sqlite();
  std::FILE* out = std::fopen(RESULT_FILE, "w");
  std::fprintf(out, "%.9f %ld %" PRIu64 " %ld %ld\n", result.seconds, result.syscalls,
               result.fingerprint, result.lines, peak_resident_kib());
  std::fclose(out);
  return 0;
}

// ---- The parent ----------------------------------------------------------

struct Measured {
  ChildResult best;
  long peak_kib = 0;  // the largest of the runs
};

ChildResult run_child(const char* self, const char* kind, bool counting) {
  pid_t child = fork();
  if (child == 0) {
    execl(self, self, "--child", kind, counting ? "count" : "time", static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s run failed\n", kind);
    std::exit(1);
  }
  ChildResult r;
  std::FILE* in = std::fopen(RESULT_FILE, "r");
  if (in == nullptr || std::fscanf(in, "%lf %ld %" SCNu64 " %ld %ld", &r.seconds, &r.syscalls,
                                   &r.fingerprint, &r.lines, &r.peak_kib) != 5)
    std::exit(1);
  std::fclose(in);
  return r;
}

// The best of `runs` timed runs, and the system calls of one more run that
// counts them.
Measured measure(const char* self, const char* kind, int runs) {
  Measured m;
  m.best.seconds = 1e300;
  for (int run = 0; run < runs; ++run) {
    ChildResult r = run_child(self, kind, false);
    if (r.seconds < m.best.seconds) m.best = r;
    if (r.peak_kib > m.peak_kib) m.peak_kib = r.peak_kib;
  }
  ChildResult counted = run_child(self, kind, true);
  m.best.syscalls = counted.syscalls;
  if (counted.fingerprint != m.best.fingerprint) {
    std::fprintf(stderr, "the %s runs put out different bytes\n", kind);
    std::exit(1);
  }
  return m;
}

std::string calls_text(long calls) { return calls < 0 ? "-" : std::to_string(calls); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 4 && std::strcmp(argv[1], "--child") == 0)
    return child_main(argv[2], std::strcmp(argv[3], "count") == 0);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes.assign(std::begin(DEFAULT_SIZES), std::end(DEFAULT_SIZES));
  std::string self = fs::canonical("/proc/self/exe").string();
  bool keep = std::getenv("SAVNOTES_BENCH_KEEP") != nullptr;

  std::string pattern = (fs::temp_directory_path() / "savnotes_report_bench_XXXXXX").string();
  if (mkdtemp(pattern.data()) == nullptr) return 1;
  fs::path work = pattern;

  std::printf(
      "All-notes report against SQLite's query of the same report (best of the runs; peak\n"
      "memory of the whole process; \"-\": system calls cannot be counted here)\n\n");
  std::printf("%9s %-7s %10s %12s %9s %10s  %s\n", "notes", "run", "seconds", "syscalls",
              "peak KiB", "/ sqlite", "fingerprint of the output");
  for (int notes : sizes) {
    fs::path dir = work / std::to_string(notes);
    fs::create_directory(dir);
    fs::current_path(dir);
    std::vector<NoteRecord> records = bench_notes(notes, REGISTER_SEED);
    build_register(records);
    build_sqlite(records);
    records = {};
    int runs = notes >= 1000000 ? 3 : 5;
    Measured sqlite = measure(self.c_str(), "sqlite", runs);
    Measured print = measure(self.c_str(), "print", runs);
    Measured screen = measure(self.c_str(), "screen", runs);
    for (const auto& [name, m] :
         {std::pair{"print", print}, std::pair{"screen", screen}, std::pair{"sqlite", sqlite}}) {
      std::printf("%9d %-7s %10.4f %12s %9ld %10.2f  %016" PRIx64 "\n", notes, name, m.best.seconds,
                  calls_text(m.best.syscalls).c_str(), m.peak_kib,
                  m.best.seconds / sqlite.best.seconds, m.best.fingerprint);
    }
    std::fflush(stdout);
    fs::current_path(work);
    if (!keep) fs::remove_all(dir);
  }
  // Kept on request, to profile a run by hand: cd there, then
  // report_sqlite_bench --child print|screen|sqlite time.
  if (keep)
    std::printf("\nThe registers are kept in %s\n", work.c_str());
  else
    fs::remove_all(work);
  return 0;
}
