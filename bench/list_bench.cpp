// The list of all notes against SQLite answering the same screen, side by
// side in one run, on registers of 1,000 to 1,000,000 notes in a real
// directory.
//
// The register is made through the program's own code (appended, then
// committed) over the journaled layer on the POSIX seam, as the program
// keeps it. The same notes go into a SQLite database with SQLite's defaults
// but for its memory map: a table of notes with an index on the serial, and
// a table of what $25 of each issue month is worth in the list's month.
//
// Both sides run on equal terms: each measured run is a fresh process (this
// program started again with --child), the files were just written and so
// are in the page cache, and both read them through a map of that cache
// (the program's file seam maps its files; SQLite is given a memory map as
// large as its database). Measured:
//   first page  from the key that chooses the month to the list's first
//               page, totals included, in serial order. The program checks
//               and walks notes.idx once and reads notes.dat once in file
//               order; SQLite answers `ORDER BY serial LIMIT 16` and the
//               sums (notes, face value, value, notes not valued) as two
//               queries.
//   page move   one page down or up: the program's PgDn and PgUp, SQLite's
//               next or previous 16 rows after the last serial shown. The
//               run pages down 100 times from the top, then up 100 times
//               from the end; the median and the slowest move are shown.
//   by date     the program alone (SQLite's table has no index by issue
//               date): Tab from the order by serial to the first page of
//               the order by issue date, the all-notes report's work files
//               made on the way, and the median page move in that order.
// Each figure is the best of several runs; beside them the process's peak
// resident memory. The program's screen is the test fake's (display memory
// in an array), so no terminal output is counted on either side. Sizes may
// be given as arguments; with SAVNOTES_BENCH_KEEP set, the registers are
// kept. Figures only; nothing is asserted.
#include <sqlite3.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_folder.h"
#include "bench_notes.h"
#include "bench_register.h"
#include "bench_sqlite_notes.h"
#include "notes/register/note_register.h"
#include "notes/register/note_texts.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/module_reset.h"
#include "support/register_reset.h"
#include "valuation/reports/notes_list.h"
#include "valuation/reports/sort_files.h"
#include "valuation/values/redemption_values.h"
#include "window/video_detect.h"
#include "window/window.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t REGISTER_SEED = 1967;
const int DEFAULT_SIZES[] = {1000, 10000, 100000, 1000000};
constexpr const char* SQLITE_FILE = "notes.db";
constexpr const char* RESULT_FILE = "child_result.txt";
constexpr int PERIOD_KEY = '1';  // November 1991
constexpr int PAGE_ROWS = 16;
constexpr int MOVES = 100;            // each way
constexpr int COUNT_SCREEN_ROW = 21;  // "1000 notes, none left out ..."

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// ---- The notes ---------------------------------------------------------------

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
  sqlite_insert_notes(db, notes);
  CalendarMonth redemption = period_month(PERIOD_KEY);
  for (int year = 67; year <= 70; ++year)
    for (int month = 1; month <= 12; ++month) {
      RedemptionValue value =
          redemption_value(CalendarMonth::of(issue_year_in_full(year), month), redemption);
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
  double first_ms = 0;
  double median_move_ms = 0;
  double worst_move_ms = 0;
  double issue_order_ms = -1;  // Tab to the order by issue date, its first page
  double issue_move_ms = -1;   // the median page move in that order
  long notes = 0;              // as the totals count them
  long peak_kib = 0;
};

long peak_resident_kib() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line))
    if (line.rfind("VmHWM:", 0) == 0) return std::atol(line.c_str() + 6);
  return -1;
}

// The fake platform's keys, each handed out with the time: a key wait means
// the screen before it is complete.
class BenchPlatform : public FakePlatform {
 public:
  std::vector<Clock::time_point> waits;   // when each key was asked for
  std::vector<Clock::time_point> handed;  // when each key was handed out
  std::string first_page_count;           // the count row of the first page
  int read_key_code() override {
    waits.push_back(Clock::now());
    if (waits.size() == 2) first_page_count = row_text(COUNT_SCREEN_ROW);
    int code = FakePlatform::read_key_code();
    handed.push_back(Clock::now());
    return code;
  }
};

void median_and_worst(std::vector<double> moves, ChildResult& result) {
  std::sort(moves.begin(), moves.end());
  result.median_move_ms = moves[moves.size() / 2];
  result.worst_move_ms = moves.back();
}

ChildResult run_list() {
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
  // The month, then PgDn 100 times, End, PgUp 100 times, ESC.
  platform.push_keys({PERIOD_KEY});
  for (int i = 0; i < MOVES; ++i) platform.push_keys({0, 0x51});
  platform.push_keys({0, 0x4F});
  for (int i = 0; i < MOVES; ++i) platform.push_keys({0, 0x49});
  // Tab to the order by issue date, then pages down in it.
  platform.push_keys({'\t'});
  for (int i = 0; i < MOVES; ++i) platform.push_keys({0, 0x51});
  platform.push_keys({27});
  notes_list();

  // Waits: the month window (0), the first page (1), then after each
  // move's two codes the page it made.
  ChildResult result;
  result.first_ms =
      std::chrono::duration<double, std::milli>(platform.waits[1] - platform.handed[0]).count();
  auto after_key = [&](size_t wait) {
    return std::chrono::duration<double, std::milli>(platform.waits[wait] -
                                                     platform.handed[wait - 1])
        .count();
  };
  std::vector<double> moves;
  size_t end_wait = 3 + 2 * MOVES;             // the page End made
  size_t tab_wait = end_wait + 2 * MOVES + 1;  // the first page by issue date
  for (size_t wait = 3; wait < tab_wait; wait += 2)
    if (wait != end_wait) moves.push_back(after_key(wait));
  median_and_worst(moves, result);
  result.issue_order_ms = after_key(tab_wait);
  std::vector<double> issue_moves;
  for (size_t wait = tab_wait + 2; wait < platform.waits.size(); wait += 2)
    issue_moves.push_back(after_key(wait));
  std::sort(issue_moves.begin(), issue_moves.end());
  result.issue_move_ms = issue_moves[issue_moves.size() / 2];
  // The count row, inside the frame, begins with the count of notes.
  const std::string& count = platform.first_page_count;
  if (count.size() > 1) result.notes = std::atol(count.c_str() + 1);
  close_sort_files();
  close_note_files();
  return result;
}

ChildResult run_sqlite() {
  ChildResult result;
  Clock::time_point start = Clock::now();
  sqlite3* db = nullptr;
  if (sqlite3_open(SQLITE_FILE, &db) != SQLITE_OK) std::abort();
  sqlite_exec(db, "PRAGMA mmap_size=4294967296");
  const char* columns =
      "SELECT n.serial, n.face, n.year, n.month, w.cents * n.face / 25"
      " FROM notes n LEFT JOIN worth w ON w.year = n.year AND w.month = n.month ";
  auto prepare = [&](const std::string& rest) {
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, (columns + rest).c_str(), -1, &statement, nullptr) != SQLITE_OK)
      std::abort();
    return statement;
  };
  sqlite3_stmt* first = prepare("ORDER BY n.serial LIMIT 16");
  sqlite3_stmt* after = prepare("WHERE n.serial > ? ORDER BY n.serial LIMIT 16");
  sqlite3_stmt* last = prepare("ORDER BY n.serial DESC LIMIT 16");
  sqlite3_stmt* before = prepare("WHERE n.serial < ? ORDER BY n.serial DESC LIMIT 16");
  sqlite3_stmt* sums = nullptr;
  if (sqlite3_prepare_v2(db,
                         "SELECT count(*), sum(CASE WHEN w.cents IS NULL THEN 0 ELSE n.face END),"
                         " sum(w.cents * n.face / 25), count(*) - count(w.cents)"
                         " FROM notes n LEFT JOIN worth w ON w.year = n.year AND w.month = n.month",
                         -1, &sums, nullptr) != SQLITE_OK)
    std::abort();

  // Each page's rows are formatted as the program formats its rows, so
  // that both sides make the same texts.
  char row[128];
  std::string edge;  // the serial at the page's far end
  auto page = [&](sqlite3_stmt* query) {
    int rows = 0;
    while (sqlite3_step(query) == SQLITE_ROW) {
      const char* serial = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      std::snprintf(row, sizeof row, "%7d %-12s %5d %02d/19%02d %9.2f", ++rows, serial,
                    sqlite3_column_int(query, 1), sqlite3_column_int(query, 3),
                    sqlite3_column_int(query, 2),
                    static_cast<double>(sqlite3_column_int64(query, 4)) / 100.0);
      edge = serial;
    }
    sqlite3_reset(query);
    return rows;
  };
  page(first);
  if (sqlite3_step(sums) != SQLITE_ROW) std::abort();
  result.notes = sqlite3_column_int(sums, 0);
  sqlite3_reset(sums);
  result.first_ms = ms_since(start);

  std::vector<double> moves;
  for (sqlite3_stmt* move : {after, before}) {
    if (move == before) page(last);
    for (int i = 0; i < MOVES; ++i) {
      Clock::time_point at = Clock::now();
      std::string from = edge;
      sqlite3_bind_text(move, 1, from.c_str(), -1, SQLITE_TRANSIENT);
      if (page(move) < PAGE_ROWS) edge = from;
      moves.push_back(ms_since(at));
    }
  }
  median_and_worst(moves, result);
  for (sqlite3_stmt* statement : {first, after, last, before, sums}) sqlite3_finalize(statement);
  sqlite3_close(db);
  return result;
}

int child_main(const char* kind) {
  ChildResult result = std::strcmp(kind, "list") == 0 ? run_list() : run_sqlite();
  std::FILE* out = std::fopen(RESULT_FILE, "w");
  std::fprintf(out, "%.6f %.6f %.6f %.6f %.6f %ld %ld\n", result.first_ms, result.median_move_ms,
               result.worst_move_ms, result.issue_order_ms, result.issue_move_ms, result.notes,
               peak_resident_kib());
  std::fclose(out);
  return 0;
}

// ---- The parent ----------------------------------------------------------

ChildResult run_child(const char* self, const char* kind) {
  pid_t child = fork();
  if (child == 0) {
    execl(self, self, "--child", kind, static_cast<char*>(nullptr));
    _exit(127);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "the %s run failed\n", kind);
    std::exit(1);
  }
  ChildResult r;
  std::FILE* in = std::fopen(RESULT_FILE, "r");
  if (in == nullptr || std::fscanf(in, "%lf %lf %lf %lf %lf %ld %ld", &r.first_ms,
                                   &r.median_move_ms, &r.worst_move_ms, &r.issue_order_ms,
                                   &r.issue_move_ms, &r.notes, &r.peak_kib) != 7)
    std::exit(1);
  std::fclose(in);
  return r;
}

// The best of the runs, figure by figure; the largest peak.
ChildResult measure(const char* self, const char* kind, int runs) {
  ChildResult best;
  best.first_ms = best.median_move_ms = best.worst_move_ms = 1e300;
  for (int run = 0; run < runs; ++run) {
    ChildResult r = run_child(self, kind);
    best.first_ms = std::min(best.first_ms, r.first_ms);
    best.median_move_ms = std::min(best.median_move_ms, r.median_move_ms);
    best.worst_move_ms = std::min(best.worst_move_ms, r.worst_move_ms);
    best.issue_order_ms =
        run == 0 ? r.issue_order_ms : std::min(best.issue_order_ms, r.issue_order_ms);
    best.issue_move_ms = run == 0 ? r.issue_move_ms : std::min(best.issue_move_ms, r.issue_move_ms);
    best.peak_kib = std::max(best.peak_kib, r.peak_kib);
    best.notes = r.notes;
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child_main(argv[2]);
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes.assign(std::begin(DEFAULT_SIZES), std::end(DEFAULT_SIZES));
  std::string self = fs::canonical("/proc/self/exe").string();
  bool keep = std::getenv("SAVNOTES_BENCH_KEEP") != nullptr;

  fs::path work = make_bench_folder("list_bench");

  std::printf(
      "The list of all notes against SQLite answering the same page and totals. Each run a\n"
      "fresh process, the files in the page cache and read through a memory map on both\n"
      "sides; best of the runs, in milliseconds; peak memory of the whole process.\n\n");
  std::printf("%9s %-7s %11s %12s %12s %9s %9s %10s %11s %11s\n", "notes", "run", "first page",
              "move median", "move slowest", "peak KiB", "counted", "/ sqlite", "to by date",
              "date move");
  for (int notes : sizes) {
    fs::path dir = work / std::to_string(notes);
    fs::create_directory(dir);
    fs::current_path(dir);
    std::vector<NoteRecord> records = bench_notes(notes, REGISTER_SEED);
    build_register(records);
    build_sqlite(records);
    records = {};
    int runs = notes >= 1000000 ? 5 : 9;
    ChildResult sqlite = measure(self.c_str(), "sqlite", runs);
    ChildResult list = measure(self.c_str(), "list", runs);
    for (const auto& [name, r] : {std::pair{"list", list}, std::pair{"sqlite", sqlite}}) {
      std::printf("%9d %-7s %11.3f %12.4f %12.4f %9ld %9ld %10.2f", notes, name, r.first_ms,
                  r.median_move_ms, r.worst_move_ms, r.peak_kib, r.notes,
                  r.first_ms / sqlite.first_ms);
      if (r.issue_order_ms >= 0)
        std::printf(" %11.3f %11.4f\n", r.issue_order_ms, r.issue_move_ms);
      else
        std::printf(" %11s %11s\n", "-", "-");
    }
    std::fflush(stdout);
    fs::current_path(work);
    if (!keep) fs::remove_all(dir);
  }
  std::printf(
      "\ncounted: the notes the totals count on each side; / sqlite: the first page's time over\n"
      "SQLite's; to by date: Tab from the order by serial to the first page of the order by\n"
      "issue date, the report's work files made on the way; date move: the median page move\n"
      "in that order (the list's alone: SQLite's table has no index by issue date).\n");
  if (keep)
    std::printf("\nThe registers are kept in %s\n", work.c_str());
  else
    fs::remove_all(work);
  return 0;
}
