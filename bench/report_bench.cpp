// Benchmark of the all-notes report on registers of 1,000, 10,000 and
// 100,000 notes: the time of each phase (copying the register into the sort
// data file, building the sort index, walking it and formatting every line)
// and of the whole, for screen output to the in-memory platform (a key
// script answers the page pauses) and for printed output to a file, in a
// built-in month (November 1991, key 1) and in one the Treasury published
// (December 2020, typed after key 7), where every note has matured. Beside
// them: the sort index's node reads and writes per note, how each phase
// grows from one size to the next against N and N log N, and the time of
// sorting the same records by (year, month, descending serial) in memory,
// the limit the work files are measured against.
//
// The register and the work files live in the in-memory file system, so the
// figures are the work of the code, not of a disk. Figures only; nothing is
// asserted.
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "bench_notes.h"
#include "notes/register/note_order.h"
#include "notes/register/note_register.h"
#include "support/fake_platform.h"
#include "support/file_io_twins.h"
#include "support/module_reset.h"
#include "support/register_reset.h"
#include "valuation/reports/all_notes_report.h"
#include "valuation/reports/sort_files.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"

namespace {

using Clock = std::chrono::steady_clock;

constexpr uint32_t REGISTER_SEED = 1967;
const int SIZES[] = {1000, 10000, 100000};

// Counts the transfers of the sort index file alone.
class SortIndexCounter : public ForwardingFileIo {
 public:
  using ForwardingFileIo::ForwardingFileIo;
  long reads = 0, writes = 0;
  // The report makes its work files as its own, never through a link.
  int create_own_file(const char* name) override {
    int handle = inner().create_own_file(name);
    if (std::strcmp(name, SORT_INDEX_FILE) == 0) index_handle_ = handle;
    return handle;
  }
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    if (handle == index_handle_) ++reads;
    return inner().read_at(handle, position, buffer, n);
  }
  const void* view_at(int handle, int64_t position, size_t n) override {
    const void* view = inner().view_at(handle, position, n);
    if (view != nullptr && handle == index_handle_) ++reads;
    return view;
  }
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override {
    if (handle == index_handle_) ++writes;
    return inner().write_at(handle, position, buffer, n);
  }
  bool close_file(int handle) override {
    if (handle == index_handle_) index_handle_ = -1;
    return inner().close_file(handle);
  }

 private:
  int index_handle_ = -1;
};

// Printed output goes to a file, as the program's printer does.
class FilePrinterPlatform : public FakePlatform {
 public:
  std::FILE* out = nullptr;
  size_t printed = 0;
  void printer_write(const char* bytes, size_t n) override {
    printed += n;
    if (out != nullptr) std::fwrite(bytes, 1, n, out);
  }
};

// The benchmarks' notes, appended without a commit each.
void fill_register(int notes) {
  for (const NoteRecord& note : bench_notes(notes, REGISTER_SEED))
    register_append_uncommitted(note);
}

double seconds_since(Clock::time_point start) {
  return std::chrono::duration<double>(Clock::now() - start).count();
}

struct Run {
  double copy = 0, index = 0, walk = 0;
  double total() const { return copy + index + walk; }
  long node_reads = 0, node_writes = 0;
};

// The keys that choose each redemption month at its window.
const char* const BUILT_IN_MONTH_KEYS = "1";
const char* const PUBLISHED_MONTH_KEYS = "712/2020\r";

Run run_report(FilePrinterPlatform& fake, SortIndexCounter& counter, int notes,
               const char* month_keys, char output) {
  Run run;
  counter.reads = counter.writes = 0;
  auto start = Clock::now();
  build_sort_data_file();
  run.copy = seconds_since(start);
  start = Clock::now();
  build_sort_index();
  run.index = seconds_since(start);
  run.node_reads = counter.reads;
  run.node_writes = counter.writes;
  fake.push_text(month_keys);
  fake.push_keys({output});
  // The caution before printing, and a key for anything shown after it.
  if (output == 'P') fake.push_keys({' ', ' '});
  int pauses = output == 'S' ? (notes - 1) / 16 + 1 : 0;
  for (int i = 0; i < pauses; ++i) fake.push_keys({' '});
  start = Clock::now();
  all_notes_report();
  close_sort_index();
  run.walk = seconds_since(start);
  while (fake.keys_left() > 0) fake.read_key_code();  // a spare key not taken
  return run;
}

// The same records sorted in memory by the report's order.
double in_memory_sort(int notes) {
  std::vector<NoteRecord> records;
  records.reserve(static_cast<size_t>(notes));
  NoteRegister& reg = note_register();
  index_go_first(reg.note_index);
  IndexEntry entry;
  while (index_next(entry, reg.note_index) == 1) {
    load_note(entry.rec_pos);
    records.push_back(reg.note_buffer);
  }
  auto start = Clock::now();
  struct Keyed {
    char key[8];
    const NoteRecord* record;
  };
  std::vector<Keyed> keyed(records.size());
  for (size_t i = 0; i < records.size(); ++i) {
    make_sort_key(records[i], keyed[i].key);
    keyed[i].record = &records[i];
  }
  std::sort(keyed.begin(), keyed.end(), [](const Keyed& a, const Keyed& b) {
    int by_key = std::strcmp(a.key, b.key);
    if (by_key != 0) return by_key < 0;
    return std::strcmp(a.record->serial, b.record->serial) > 0;
  });
  return seconds_since(start);
}

struct Figures {
  int notes;
  Run screen, printed, screen_published, printed_published;
  double sort_in_memory;
};

// Growth of a time from the previous size, against N and N log N: 1.0 means
// it grew exactly as that law.
void print_growth(const char* phase, const std::vector<Figures>& all,
                  double (*pick)(const Figures&)) {
  std::printf("  %-22s", phase);
  for (size_t i = 1; i < all.size(); ++i) {
    double n0 = all[i - 1].notes, n1 = all[i].notes;
    double ratio = pick(all[i]) / pick(all[i - 1]);
    std::printf("  x%6.1f (/N %4.2f, /NlogN %4.2f)", ratio, ratio / (n1 / n0),
                ratio / (n1 * std::log2(n1) / (n0 * std::log2(n0))));
  }
  std::printf("\n");
}

}  // namespace

int main() {
  std::vector<Figures> all;
  for (int notes : SIZES) {
    reset_screen_modules();
    FilePrinterPlatform fake;
    platform_install(&fake);
    InMemoryRegister register_files;
    SortIndexCounter counter(register_files.files);
    file_io_install(&counter);
    sort_files_reset();
    detect_video();
    init_windows(0x70, 1, 0);
    open_note_files();
    fill_register(notes);

    Figures f{notes, {}, {}, {}, {}, 0};
    f.screen = run_report(fake, counter, notes, BUILT_IN_MONTH_KEYS, 'S');
    f.screen_published = run_report(fake, counter, notes, PUBLISHED_MONTH_KEYS, 'S');
    fake.out = std::fopen("report_bench_printer.txt", "wb");
    f.printed = run_report(fake, counter, notes, BUILT_IN_MONTH_KEYS, 'P');
    f.printed_published = run_report(fake, counter, notes, PUBLISHED_MONTH_KEYS, 'P');
    if (fake.out != nullptr) std::fclose(fake.out);
    f.sort_in_memory = in_memory_sort(notes);
    all.push_back(f);

    close_sort_files();
    sort_files_reset();
    file_io_install(&register_files.files);
    platform_install(nullptr);
    reset_screen_modules();
  }
  std::remove("report_bench_printer.txt");

  std::printf("All-notes report, times in milliseconds (register and work files in memory)\n\n");
  std::printf("%8s %8s %6s %10s %10s %10s %10s %9s %10s %10s %12s\n", "notes", "month", "output",
              "copy", "sort index", "walk", "whole", "us/note", "reads/note", "writes/note",
              "memory sort");
  for (const Figures& f : all) {
    const struct {
      const char *month, *output;
      const Run& run;
    } runs[] = {{"Nov 1991", "screen", f.screen},
                {"Nov 1991", "print", f.printed},
                {"Dec 2020", "screen", f.screen_published},
                {"Dec 2020", "print", f.printed_published}};
    for (const auto& [month, name, run] : runs) {
      std::printf("%8d %8s %6s %10.2f %10.2f %10.2f %10.2f %9.2f %10.3f %11.3f %12.3f\n", f.notes,
                  month, name, run.copy * 1e3, run.index * 1e3, run.walk * 1e3, run.total() * 1e3,
                  run.total() * 1e6 / f.notes, static_cast<double>(run.node_reads) / f.notes,
                  static_cast<double>(run.node_writes) / f.notes, f.sort_in_memory * 1e3);
    }
  }
  std::printf(
      "\nGrowth from each size to the next (screen run; ~1.0 against N log N is the goal)\n");
  print_growth("copy", all, [](const Figures& f) { return f.screen.copy; });
  print_growth("sort index", all, [](const Figures& f) { return f.screen.index; });
  print_growth("walk (screen)", all, [](const Figures& f) { return f.screen.walk; });
  print_growth("walk (print)", all, [](const Figures& f) { return f.printed.walk; });
  print_growth("whole (screen)", all, [](const Figures& f) { return f.screen.total(); });
  print_growth("in-memory sort", all, [](const Figures& f) { return f.sort_in_memory; });
  return 0;
}
