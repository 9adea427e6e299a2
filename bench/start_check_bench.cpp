// Benchmark of what the full-screen start spends on judging the register
// before it shows anything, on registers of 10,000 to 1,000,000 notes in a
// real directory: opening the index alone (what the start cost without the
// checks), the whole-structure check of the open index, the same check with
// every entry's record position held against the length of notes.dat, and
// open_note_files as the program calls it. Beside them, for scale: a walk of
// every entry with the index cursor, and the check of the file by name that
// `savnotes --check` makes.
//
// The files sit over the journaled layer on the POSIX seam, as in the
// program; they were just written, so they are in the page cache and the
// figures are the work of the code, not of the disk. Each figure is the best
// of several runs. Figures only; nothing is asserted.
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

#include "bench_folder.h"
#include "index/index_check.h"
#include "notes/register/note_register.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/register_reset.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr uint32_t SERIAL_SEED = 1971;
constexpr int SIZES[] = {10000, 100000, 1000000};
constexpr int RUNS = 7;

fs::path work_folder() {
  static const fs::path folder = make_bench_folder("start_bench");
  return folder;
}

// A register of `notes` notes with random ten-character serials, one in
// twenty repeating an earlier one, appended and committed once at the end.
void build_register(const fs::path& dir, int notes) {
  fs::create_directory(dir);
  fs::current_path(dir);
  reset_register_modules();
  open_note_files();
  std::mt19937 rng(SERIAL_SEED);
  static const char ALPHABET[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789";
  std::vector<std::string> serials;
  serials.reserve(static_cast<size_t>(notes));
  NoteRecord& note = note_register().note_buffer;
  for (int i = 0; i < notes; ++i) {
    std::string serial;
    if (i > 0 && rng() % 20 == 0) {
      serial = serials[rng() % serials.size()];
    } else {
      while (serial.size() < 10) serial += ALPHABET[rng() % 36];
    }
    serials.push_back(serial);
    std::memset(&note, 0, sizeof note);
    std::strcpy(note.serial, serial.c_str());
    std::strcpy(note.face_value, "100");
    std::strcpy(note.issue_year, i % 2 ? "68" : "75");
    std::strcpy(note.issue_month, i % 3 ? "7" : "11");
    if (register_append_uncommitted(note_register().note_buffer) != NoteChange::MADE) std::abort();
  }
  close_note_files();
  reset_register_modules();
}

// The best of RUNS runs of `work`, in milliseconds; `after` runs untimed
// behind each.
double best_ms(const std::function<void()>& work, const std::function<void()>& after = {}) {
  double best = 1e300;
  for (int run = 0; run < RUNS; ++run) {
    Clock::time_point start = Clock::now();
    work();
    double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (ms < best) best = ms;
    if (after) after();
  }
  return best;
}

KeyIndex& note_index() { return note_register().note_index; }

void open_index_alone() {
  reset_register_modules();
  index_open(NOTE_INDEX_FILE, note_index(), 1);
}

void close_index_alone() {
  index_close(note_index());
  reset_register_modules();
}

struct Figures {
  int notes = 0;
  long long index_bytes = 0, data_bytes = 0;
  int height = 0;
  double open = 0, structure = 0, with_records = 0, start = 0, cursor_walk = 0, by_name = 0;
  long long entries = 0;
  bool in_view = false;  // the whole index seen in place, without a copy
};

Figures measure(int notes) {
  Figures f;
  f.notes = notes;
  fs::path dir = work_folder() / ("register_" + std::to_string(notes));
  build_register(dir, notes);
  f.index_bytes = static_cast<long long>(fs::file_size(dir / NOTE_INDEX_FILE));
  f.data_bytes = static_cast<long long>(fs::file_size(dir / NOTE_DATA_FILE));

  f.open = best_ms(open_index_alone, close_index_alone);
  open_index_alone();
  f.height = note_index().header.height;
  f.in_view =
      file_io().view_at(note_index().handle, 0, static_cast<size_t>(f.index_bytes)) != nullptr;
  f.structure = best_ms([] { index_check_whole(note_index()); });
  int64_t data_length = f.data_bytes;
  bool outside = false;
  long long entries = 0;
  f.with_records = best_ms([&] {
    entries = 0;
    index_check_whole(note_index(), [&](const char*, int32_t rec_pos) {
      ++entries;
      outside = outside || rec_pos < 0 || rec_pos > data_length - NOTE_RECORD_SIZE;
    });
  });
  if (outside) std::abort();
  f.entries = entries;
  f.cursor_walk = best_ms([] {
    IndexEntry entry;
    index_go_first(note_index());
    long long walked = 0;
    while (index_next(entry, note_index()) == 1) ++walked;
    if (walked == 0) std::abort();
  });
  close_index_alone();

  f.start = best_ms(
      [] {
        reset_register_modules();
        open_note_files();
      },
      [] {
        close_note_files();
        reset_register_modules();
      });

  f.by_name = best_ms([] {
    if (!index_check(NOTE_INDEX_FILE).empty()) std::abort();
  });
  fs::current_path(work_folder());
  fs::remove_all(dir);
  return f;
}

}  // namespace

int main() {
  // The index and the register report file errors through the console.
  FakePlatform platform;
  platform_install(&platform);
  static JournaledFileIo journaled(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&journaled);

  std::vector<Figures> all;
  for (int notes : SIZES) {
    std::fprintf(stderr, "building and measuring a register of %d notes ...\n", notes);
    all.push_back(measure(notes));
  }

  std::printf("best of %d runs, files in the page cache; times in milliseconds\n\n", RUNS);
  std::printf("%9s %11s %11s %6s %5s %9s %10s %12s %9s %12s %10s\n", "notes", "idx bytes",
              "dat bytes", "height", "view", "open", "structure", "+ records", "start",
              "cursor walk", "--check");
  for (const Figures& f : all) {
    std::printf("%9d %11lld %11lld %6d %5s %9.3f %10.2f %12.2f %9.2f %12.2f %10.2f\n", f.notes,
                f.index_bytes, f.data_bytes, f.height, f.in_view ? "yes" : "no", f.open,
                f.structure, f.with_records, f.start, f.cursor_walk, f.by_name);
  }
  std::printf(
      "\nview: whether the seam shows the whole index in place, so that the check copies nothing;\n"
      "open: index_open alone (the start before the checks); structure: the whole-structure\n"
      "check of the open index; + records: the same with each entry's record held against\n"
      "notes.dat; start: open_note_files, both checks included; cursor walk: every entry by\n"
      "index_go_first and index_next; --check: index_check of the file by name.\n");
  for (const Figures& f : all)
    std::printf("%d notes: %lld entries, %.1f ns per entry for structure and records\n", f.notes,
                f.entries, f.with_records * 1e6 / static_cast<double>(f.entries));

  file_io_install(nullptr);
  fs::current_path(fs::temp_directory_path());
  fs::remove_all(work_folder());
  return 0;
}
