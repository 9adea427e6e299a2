// Benchmark of `savnotes --check` and `savnotes --export csv` on registers of
// 1,000 to 1,000,000 notes in a real directory, beside SQLite's
// `PRAGMA integrity_check` over the same notes in a table with an index on
// the serial (SQLite as it comes: its default page size and cache).
//
// The registers are built through the register layer, as the program builds
// them; every note appended, then one commit. The real savnotes binary runs
// the check and the export as a child process, its standard output going to
// a file in the register's directory, and its peak resident memory is read
// from wait4's rusage. The children are started by a small helper process
// forked before this benchmark holds anything big, because a child's peak
// counts the memory of the process it was forked from. Each time is the best
// of several runs, the files in the page cache, and includes starting the
// process (about a millisecond). SQLite runs in this process, a new
// connection for each run, so its figure carries no process start.
// Figures only; nothing is asserted. With a folder as its argument, the
// benchmark leaves the registers there, for a look at them or a run of
// another build of the program on them.
#include <fcntl.h>
#include <sqlite3.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <vector>

#include "notes/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/register_reset.h"

#ifndef SAVNOTES_BINARY
#error "SAVNOTES_BINARY names the savnotes program to run"
#endif

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t SERIAL_SEED = 1969;
constexpr int SIZES[] = {1000, 10000, 100000, 1000000};
constexpr int RUNS = 5;

// The folder to keep the registers in; empty when they are removed.
fs::path& kept_folder() {
  static fs::path folder;
  return folder;
}

fs::path work_folder() {
  static const fs::path folder = [] {
    if (!kept_folder().empty()) return kept_folder();
    std::string pattern = (fs::temp_directory_path() / "savnotes_check_bench_XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) std::abort();
    return fs::path(pattern);
  }();
  return folder;
}

// What one run of the program cost.
struct ChildRun {
  double ms = 0;
  long peak_kb = 0;
  int status = -1;
};

// The helper that starts the program: forked at the start, while this
// process is small, it takes one request a line ("check <dir>" or
// "export <dir>") and answers each with a ChildRun.
class Launcher {
 public:
  void start() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(requests[1]);
      close(answers[0]);
      serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    to_helper_ = requests[1];
    from_helper_ = answers[0];
  }

  ChildRun run(const std::string& mode, const fs::path& dir) {
    std::string request = mode + " " + dir.string() + "\n";
    if (write(to_helper_, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
      std::abort();
    ChildRun result;
    if (read(from_helper_, &result, sizeof result) != static_cast<ssize_t>(sizeof result))
      std::abort();
    return result;
  }

  void stop() {
    close(to_helper_);
    close(from_helper_);
    waitpid(pid_, nullptr, 0);
  }

 private:
  static void serve(int requests, int answers) {
    std::string pending;
    char buffer[4096];
    for (;;) {
      size_t end = pending.find('\n');
      if (end == std::string::npos) {
        ssize_t got = read(requests, buffer, sizeof buffer);
        if (got <= 0) return;
        pending.append(buffer, static_cast<size_t>(got));
        continue;
      }
      std::string line = pending.substr(0, end);
      pending.erase(0, end + 1);
      size_t space = line.find(' ');
      ChildRun result = launch(line.substr(0, space), line.substr(space + 1));
      if (write(answers, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) return;
    }
  }

  static ChildRun launch(const std::string& mode, const std::string& dir) {
    std::string output = dir + "/" + mode + ".out";
    Clock::time_point begin = Clock::now();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      int out = open(output.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_WRONLY);
      if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) _exit(127);
      if (chdir(dir.c_str()) != 0) _exit(127);
      if (mode == "check")
        execl(SAVNOTES_BINARY, "savnotes", "--check", static_cast<char*>(nullptr));
      else
        execl(SAVNOTES_BINARY, "savnotes", "--export", "csv", "--month", "1991-11",
              static_cast<char*>(nullptr));
      _exit(127);
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) std::abort();
    ChildRun result;
    result.ms = std::chrono::duration<double, std::milli>(Clock::now() - begin).count();
    result.peak_kb = usage.ru_maxrss;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    return result;
  }

  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};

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

void sqlite_exec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    std::fprintf(stderr, "sqlite: %s: %s\n", sql, error ? error : "?");
    std::abort();
  }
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

// One integrity check on a new connection; aborts unless it answers "ok".
void sqlite_integrity_check(const fs::path& path) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) std::abort();
  sqlite3_stmt* pragma = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &pragma, nullptr) != SQLITE_OK)
    std::abort();
  bool ok = sqlite3_step(pragma) == SQLITE_ROW &&
            std::strcmp(reinterpret_cast<const char*>(sqlite3_column_text(pragma, 0)), "ok") == 0;
  sqlite3_finalize(pragma);
  sqlite3_close(db);
  if (!ok) std::abort();
}

double best_ms(const std::function<void()>& work) {
  double best = 1e300;
  for (int run = 0; run < RUNS; ++run) {
    Clock::time_point start = Clock::now();
    work();
    best = std::min(best, std::chrono::duration<double, std::milli>(Clock::now() - start).count());
  }
  return best;
}

// The best time and the highest peak of RUNS runs; aborts when a run fails.
ChildRun best_child_run(Launcher& launcher, const std::string& mode, const fs::path& dir) {
  ChildRun best;
  best.ms = 1e300;
  for (int run = 0; run < RUNS; ++run) {
    ChildRun one = launcher.run(mode, dir);
    if (one.status != 0) {
      std::fprintf(stderr, "savnotes --%s in %s ended with status %d\n", mode.c_str(), dir.c_str(),
                   one.status);
      std::abort();
    }
    best.ms = std::min(best.ms, one.ms);
    best.peak_kb = std::max(best.peak_kb, one.peak_kb);
    best.status = one.status;
  }
  return best;
}

struct Figures {
  int notes = 0;
  long long index_bytes = 0, data_bytes = 0, csv_bytes = 0;
  double sqlite_ms = 0;
  ChildRun check, export_csv;
};

Figures measure(Launcher& launcher, int count) {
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
  f.check = best_child_run(launcher, "check", dir);
  f.export_csv = best_child_run(launcher, "export", dir);
  f.csv_bytes = static_cast<long long>(fs::file_size(dir / "export.out"));
  f.sqlite_ms = best_ms([&] { sqlite_integrity_check(database); });
  if (kept_folder().empty()) {
    fs::remove_all(dir);
    fs::remove(database);
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1) {
    kept_folder() = fs::absolute(argv[1]);
    fs::create_directories(kept_folder());
  }
  Launcher launcher;
  launcher.start();
  // The register reports file errors through the console.
  FakePlatform platform;
  platform_install(&platform);
  static JournaledFileIo journaled(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&journaled);

  std::vector<Figures> all;
  for (int notes : SIZES) {
    std::fprintf(stderr, "building and measuring a register of %d notes ...\n", notes);
    all.push_back(measure(launcher, notes));
  }
  launcher.stop();

  std::printf("savnotes: %s; SQLite %s\n", SAVNOTES_BINARY, sqlite3_libversion());
  std::printf("best of %d runs, files in the page cache; times in milliseconds, memory in MB\n\n",
              RUNS);
  std::printf("%9s %11s %11s %10s %10s %7s %10s %10s %10s %11s\n", "notes", "idx bytes",
              "dat bytes", "check", "sqlite ic", "ratio", "check MB", "export", "export MB",
              "csv bytes");
  for (const Figures& f : all)
    std::printf("%9d %11lld %11lld %10.2f %10.2f %7.2f %10.1f %10.2f %10.1f %11lld\n", f.notes,
                f.index_bytes, f.data_bytes, f.check.ms, f.sqlite_ms, f.check.ms / f.sqlite_ms,
                static_cast<double>(f.check.peak_kb) / 1024.0, f.export_csv.ms,
                static_cast<double>(f.export_csv.peak_kb) / 1024.0, f.csv_bytes);
  std::printf(
      "\ncheck, export: savnotes --check and --export csv --month 1991-11 as child processes,\n"
      "process start included; sqlite ic: PRAGMA integrity_check in this process on a new\n"
      "connection; ratio: check / sqlite ic; MB: the child's peak resident memory (ru_maxrss).\n");
  for (size_t i = 1; i < all.size(); ++i) {
    double notes_growth = static_cast<double>(all[i].notes) / all[i - 1].notes;
    std::printf("%d -> %d notes (x%.0f): check x%.1f, export x%.1f\n", all[i - 1].notes,
                all[i].notes, notes_growth, all[i].check.ms / all[i - 1].check.ms,
                all[i].export_csv.ms / all[i - 1].export_csv.ms);
  }

  file_io_install(nullptr);
  fs::current_path(fs::temp_directory_path());
  if (kept_folder().empty()) fs::remove_all(work_folder());
  return 0;
}
