// The all-notes report against SQLite answering the same report, side by
// side in one run, on registers of 1,000 to 1,000,000 notes in a real
// directory.
//
// The register is made through the program's own code (appended, then
// committed) over the journaled layer on the POSIX seam, as the program
// keeps it. The same notes go into a SQLite database with SQLite's defaults:
// a table of notes and an index on (year, month, serial), as a user of
// SQLite would make for this report.
//
// Both sides do the same work and put out the same bytes: SQLite's query
// gives the notes in the report's order and values each through an
// application-defined function that calls the program's own valuation (so
// that the single-precision figures agree) and makes the program's own
// line of it; the run writes the report's headings, lines and totals
// through the program's printer, into printer.txt. On the screen, the
// program's report up to its first screen page faces the same query with
// LIMIT 16, drawn into the same window of the same fake screen. The
// fingerprints of printer.txt and of the first screen page are printed side
// by side; equal ones mean byte-identical output.
//
// Every measured run is a whole process on both sides, from exec to exit
// (bench/child_launcher.h): opening the register or the database, and the
// process's start, are in both times:
//   print          the copy, the sort index and the report on paper
//   screen         the same up to the first screen page
//   sqlite-print   the query and the report on paper
//   sqlite-screen  the query with LIMIT 16 and the first screen page
// Each time is the best of several runs; the system calls come from one more
// run that counts them, since counting slows every call; beside them the
// bytes read by system calls, the page faults and the peak resident memory.
// The files were just written, so they are in the page cache. Sizes may be
// given as arguments; with SAVNOTES_BENCH_KEEP set, the registers are kept.
// Figures only; nothing is asserted.
#include <sqlite3.h>
#include <unistd.h>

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
#include "child_launcher.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "platform/printer_file.h"
#include "support/fake_platform.h"
#include "support/module_reset.h"
#include "support/register_reset.h"
#include "valuation/reports/all_notes_report.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/sort_files.h"
#include "valuation/values/redemption_values.h"
#include "valuation/values/report_lines.h"
#include "valuation/values/report_totals.h"
#include "window/attributes.h"
#include "window/prompt.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

namespace fs = std::filesystem;

constexpr uint32_t REGISTER_SEED = 1967;
const int DEFAULT_SIZES[] = {1000, 10000, 100000, 1000000};
constexpr const char* SQLITE_FILE = "notes.db";
constexpr const char* RESULT_FILE = "child_result.txt";
// The report's month: the first period key, November 1991.
constexpr int PERIOD_KEY = '1';
// The report's pages, as the all-notes report lays them out.
constexpr int SCREEN_PAGE_NOTES = 16;
constexpr int PRINTED_PAGE_NOTES = 50;
constexpr int PRINTED_PAGE_BODY = 53;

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

// The same notes in SQLite, in the same order of insertion, with the index
// the report's order wants.
void build_sqlite(const std::vector<NoteRecord>& notes) {
  std::remove(SQLITE_FILE);
  sqlite3* db = nullptr;
  if (sqlite3_open(SQLITE_FILE, &db) != SQLITE_OK) std::abort();
  sqlite_exec(db,
              "CREATE TABLE notes(serial TEXT, face INTEGER, year INTEGER, month INTEGER);"
              "BEGIN");
  sqlite_insert_notes(db, notes);
  sqlite_exec(db, "COMMIT; CREATE INDEX notes_by_date ON notes(year, month, serial DESC)");
  sqlite3_close(db);
}

// ---- The measured runs (in the child) ----------------------------------------

// What a child tells its parent besides what the launcher measures.
struct ChildResult {
  uint64_t fingerprint = 0;  // printer.txt or the first screen page
  long notes = 0;            // notes put out
};
ChildResult result;

void write_result() {
  std::FILE* out = std::fopen(RESULT_FILE, "w");
  std::fprintf(out, "%" PRIu64 " %ld\n", result.fingerprint, result.notes);
  std::fclose(out);
}

// The fake platform's screen and keys, with printer.txt as the program's
// printer writes it. After the scripted keys the first key read is the
// pause under the first screen page: the screen run ends there, as a user
// who has read the page would leave.
class BenchPlatform : public FakePlatform {
 public:
  PrinterFile printer{"printer.txt"};
  void printer_start_job() override { printer.start_job(); }
  void printer_write(const char* bytes, size_t n) override { printer.write(bytes, n); }
  std::string printer_job_failure() override { return printer.failure(); }
  bool printer_cancel_job() override { return printer.cancel_job(); }

  int read_key_code() override {
    if (keys_left() > 0) return FakePlatform::read_key_code();
    end_at_first_page();
    return ' ';
  }
  void end_at_first_page() {
    std::string page = screen_text();
    result.fingerprint = fnv1a(FNV_START, page.data(), page.size());
    if (std::getenv("SAVNOTES_BENCH_KEEP") != nullptr) {
      std::FILE* out = std::fopen("first_page.txt", "w");
      std::fwrite(page.data(), 1, page.size(), out);
      std::fclose(out);
    }
    write_result();
    std::fflush(nullptr);
    _exit(0);
  }
};

// The screen and the printer as the program sets them up.
void start_platform(BenchPlatform& platform) {
  platform_install(&platform);
  reset_screen_modules();
  detect_video();
  init_windows(0x70, 1, 0);
  std::remove("printer.txt");
}

int run_report(char output) {
  BenchPlatform platform;
  start_platform(platform);
  JournaledFileIo files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&files);
  reset_register_modules();
  sort_files_reset();
  open_note_files();
  platform.push_keys({PERIOD_KEY, output});
  // The caution before printing, and the notice after it.
  if (output == 'P') platform.push_keys({' ', ' '});
  build_sort_data_file();
  build_sort_index();
  all_notes_report();
  close_sort_index();
  platform.printer.close();
  result.fingerprint = file_fingerprint("printer.txt");
  close_sort_files();
  close_note_files();
  write_result();
  return 0;
}

// The function SQLite calls for each row: the note's line as the program
// makes it, valued by the program's valuation, its figures added to the
// report's totals.
struct LineMaker {
  CalendarMonth redemption;
  bool on_screen;
  ReportTotals totals;
};

void note_line(sqlite3_context* context, int, sqlite3_value** values) {
  LineMaker& maker = *static_cast<LineMaker*>(sqlite3_user_data(context));
  NoteTexts texts = {};
  char* fields[] = {texts.serial, texts.face_value, texts.issue_year, texts.issue_month};
  size_t widths[] = {sizeof texts.serial, sizeof texts.face_value, sizeof texts.issue_year,
                     sizeof texts.issue_month};
  for (int i = 0; i < 4; ++i) {
    const char* text = reinterpret_cast<const char*>(sqlite3_value_text(values[i]));
    std::snprintf(fields[i], widths[i], "%s", text ? text : "");
  }
  NoteValue value = value_note(texts, maker.redemption);
  add_note_to_totals(maker.totals, value);
  std::string line =
      maker.on_screen ? screen_note_line(texts, value) : printed_note_line(texts, value);
  sqlite3_result_text(context, line.c_str(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
}

int run_sqlite(char output) {
  BenchPlatform platform;
  start_platform(platform);
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(SQLITE_FILE, &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) return 1;
  LineMaker maker{period_month(PERIOD_KEY), output == 'S', {}};
  sqlite3_create_function(db, "note_line", 4, SQLITE_UTF8 | SQLITE_DETERMINISTIC, &maker, note_line,
                          nullptr, nullptr);
  std::string sql =
      "SELECT note_line(serial, face, year, month) FROM notes"
      " ORDER BY year, month, serial DESC";
  if (output == 'S') sql += " LIMIT " + std::to_string(SCREEN_PAGE_NOTES);
  sqlite3_stmt* query = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &query, nullptr) != SQLITE_OK) return 1;
  if (output == 'S') {
    // The report's window, as the all-notes report opens it.
    write_column_headings();
    set_window_options(WO_HIDE_CURSOR);
    open_window(ALL_NOTES_WINDOW);
    int line_index = -1;
    while (sqlite3_step(query) == SQLITE_ROW) {
      const char* line = reinterpret_cast<const char*>(sqlite3_column_text(query, 0));
      std::string number = note_number_text(maker.totals.note_count);
      write_text_at(line_index + 6, 1, ATTR_BLACK_ON_GREY, number.c_str());
      write_in_window(line_index + 2, 2, line);
      write_text_at(line_index + 6, 74, ATTR_BLACK_ON_GREY, number.c_str());
      ++line_index;
    }
    sqlite3_finalize(query);
    sqlite3_close(db);
    // The page waits for a key, as the report's does; the run ends there.
    press_any_key();
  }
  begin_printed_report();
  printer("\r");
  printer(report_heading_text(maker.redemption).c_str());
  int page_notes = 0;
  int pages = 1;
  while (sqlite3_step(query) == SQLITE_ROW) {
    if (++page_notes > PRINTED_PAGE_NOTES) {
      printer("\n\n\n\n\n\n");
      printer(report_heading_text(maker.redemption).c_str());
      page_notes = 1;
      ++pages;
    }
    printer(reinterpret_cast<const char*>(sqlite3_column_text(query, 0)));
  }
  sqlite3_finalize(query);
  sqlite3_close(db);
  printer(printed_totals_block(maker.totals).c_str());
  for (int count = page_notes; count < PRINTED_PAGE_BODY; ++count) printer("\n");
  // The notice after printing waits for a key, as the report's does.
  platform.push_keys({' '});
  end_printed_report(pages);
  platform.printer.close();
  result.fingerprint = file_fingerprint("printer.txt");
  result.notes = maker.totals.note_count;
  write_result();
  return 0;
}

int child_main(const char* kind) {
  if (std::strcmp(kind, "print") == 0) return run_report('P');
  if (std::strcmp(kind, "screen") == 0) return run_report('S');
  if (std::strcmp(kind, "sqlite-print") == 0) return run_sqlite('P');
  if (std::strcmp(kind, "sqlite-screen") == 0) return run_sqlite('S');
  return 2;
}

// ---- The parent ----------------------------------------------------------

struct Measured {
  ChildRun run;  // the best time, the largest peak, reads and faults, the counted calls
  uint64_t fingerprint = 0;
};

// The best of `runs` timed runs and one more that counts system calls; all
// must put out the same bytes.
Measured measure(ChildLauncher& launcher, const std::string& self, const fs::path& dir,
                 const char* kind, int runs) {
  Measured m;
  m.run.seconds = 1e300;
  for (int run = 0; run <= runs; ++run) {
    bool counting = run == runs;
    ChildRun one = launcher.run({self, "--child", kind}, dir.string(),
                                (dir / (std::string(kind) + ".out")).string(), counting);
    ChildResult r;
    std::FILE* in = std::fopen((dir / RESULT_FILE).c_str(), "r");
    if (one.status != 0 || in == nullptr ||
        std::fscanf(in, "%" SCNu64 " %ld", &r.fingerprint, &r.notes) != 2) {
      std::fprintf(stderr, "the %s run failed\n", kind);
      std::exit(1);
    }
    std::fclose(in);
    if (run > 0 && r.fingerprint != m.fingerprint) {
      std::fprintf(stderr, "the %s runs put out different bytes\n", kind);
      std::exit(1);
    }
    m.fingerprint = r.fingerprint;
    if (counting) {
      m.run.syscalls = one.syscalls;
      break;
    }
    m.run.seconds = std::min(m.run.seconds, one.seconds);
    m.run.peak_kib = std::max(m.run.peak_kib, one.peak_kib);
    m.run.read_bytes = std::max(m.run.read_bytes, one.read_bytes);
    m.run.faults = std::max(m.run.faults, one.faults);
  }
  return m;
}

std::string calls_text(long calls) { return calls < 0 ? "-" : std::to_string(calls); }

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--child") == 0) return child_main(argv[2]);
  std::string self = fs::canonical("/proc/self/exe").string();
  ChildLauncher launcher;
  launcher.start();
  std::vector<int> sizes;
  for (int i = 1; i < argc; ++i) sizes.push_back(std::atoi(argv[i]));
  if (sizes.empty()) sizes.assign(std::begin(DEFAULT_SIZES), std::end(DEFAULT_SIZES));
  bool keep = std::getenv("SAVNOTES_BENCH_KEEP") != nullptr;

  fs::path work = make_bench_folder("report_bench");

  std::printf(
      "All-notes report against SQLite's query of the same report: whole processes on both\n"
      "sides, exec to exit, best of the runs; calls: system calls (\"-\": cannot be counted\n"
      "here); read KiB: bytes read by system calls; faults: page faults; peak KiB: peak\n"
      "resident memory; equal fingerprints: byte-identical printer.txt or first screen page\n\n");
  std::printf("%9s %-13s %10s %8s %10s %10s %8s %9s  %s\n", "notes", "run", "seconds", "/ sqlite",
              "calls", "read KiB", "faults", "peak KiB", "fingerprint");
  for (int notes : sizes) {
    fs::path dir = work / std::to_string(notes);
    fs::create_directory(dir);
    fs::current_path(dir);
    std::vector<NoteRecord> records = bench_notes(notes, REGISTER_SEED);
    build_register(records);
    build_sqlite(records);
    records = {};
    int runs = notes >= 1000000 ? 3 : 5;
    Measured sqlite_print = measure(launcher, self, dir, "sqlite-print", runs);
    Measured print = measure(launcher, self, dir, "print", runs);
    Measured sqlite_screen = measure(launcher, self, dir, "sqlite-screen", runs);
    Measured screen = measure(launcher, self, dir, "screen", runs);
    const std::pair<const char*, const Measured*> rows[] = {{"print", &print},
                                                            {"sqlite-print", &sqlite_print},
                                                            {"screen", &screen},
                                                            {"sqlite-screen", &sqlite_screen}};
    for (const auto& [name, m] : rows) {
      const Measured& peer = m == &print || m == &sqlite_print ? sqlite_print : sqlite_screen;
      std::printf("%9d %-13s %10.4f %8.2f %10s %10lld %8lld %9ld  %016" PRIx64 "\n", notes, name,
                  m->run.seconds, m->run.seconds / peer.run.seconds,
                  calls_text(m->run.syscalls).c_str(), m->run.read_bytes / 1024, m->run.faults,
                  m->run.peak_kib, m->fingerprint);
    }
    if (print.fingerprint != sqlite_print.fingerprint ||
        screen.fingerprint != sqlite_screen.fingerprint)
      std::printf("%9d the outputs differ\n", notes);
    std::fflush(stdout);
    fs::current_path(work);
    if (!keep) fs::remove_all(dir);
  }
  launcher.stop();
  // Kept on request, to profile a run by hand: cd there, then
  // report_sqlite_bench --child print|screen|sqlite-print|sqlite-screen.
  if (keep)
    std::printf("\nThe registers are kept in %s\n", work.c_str());
  else
    fs::remove_all(work);
  return 0;
}
