// An in-memory twin of the platform for unit tests: display memory and BIOS
// data in arrays, a script of key codes, captured printer and standard output
// bytes, a recorded exit, a heap that can be made to fail, and BIOS answers
// that pose as the display adapters of the PC family.
#pragma once

#include <cstdint>
#include <deque>
#include <initializer_list>
#include <string>
#include <unordered_map>
#include <vector>

#include "platform/platform.h"

// Thrown by exit_process so that a test can see the status and go on.
struct ProcessExit {
  int status;
};
// Thrown when a test's key script runs out, instead of blocking for ever.
struct KeysExhausted {};

enum class AdapterProfile {
  MDA,              // monochrome display adapter, mode 7
  CGA,              // colour graphics adapter, mode 3
  EGA_COLOUR,       // EGA on a colour display
  EGA_MONO,         // EGA on a monochrome display, mode 7
  VGA_25,           // VGA-class BIOS, 25 rows
  VGA_43,           // VGA, 43 rows
  VGA_50,           // VGA, 50 rows
  PCJR,             // PCjr: model byte FDh
  CONVERTIBLE_LCD,  // PC Convertible on its LCD: model byte F9h
  PC3270,           // 3270 PC: configuration table answers
  ZDS,              // colour graphics adapter in a machine whose ROM says "ZDS CORP"
};

class FakePlatform : public Platform {
 public:
  explicit FakePlatform(AdapterProfile profile = AdapterProfile::VGA_25);
  ~FakePlatform() override;

  // ---- Test controls -------------------------------------------------------
  void pose_as(AdapterProfile profile);
  void push_keys(std::initializer_list<int> codes);
  void push_text(const std::string& text);  // each character as its code
  size_t keys_left() const { return keys_.size(); }
  // The heap refuses every allocation after `successes` more have been made;
  // -1 never refuses.
  void fail_heap_after(int successes) { heap_successes_left_ = successes; }
  size_t heap_blocks_in_use() const { return heap_blocks_.size(); }
  size_t heap_bytes_in_use() const;

  // The visible text screen as lines of code page 437 bytes (cells of the
  // colour or monochrome segment, whichever the mode uses; page 0).
  uint8_t char_at(int row, int col) const;  // 1-based
  uint8_t attr_at(int row, int col) const;  // 1-based
  std::string row_text(int row) const;      // characters of one row
  std::string screen_text() const;          // all rows, newline-separated
  int cursor_row() const;                   // 1-based, visible page
  int cursor_col() const;
  uint16_t cursor_shape() const { return cursor_shape_; }
  uint8_t visible_page() const { return visible_page_; }
  bool cursor_emulation_enabled() const { return cursor_emulation_; }
  unsigned total_delay_ms() const { return total_delay_ms_; }
  unsigned delay_calls() const { return delay_calls_; }
  unsigned retrace_polls() const { return retrace_polls_; }

  // Snapshots of the display memory, to compare before and after.
  std::vector<uint8_t> snapshot() const;

  // The printer takes bytes until printer_bytes holds `limit` of them, then
  // fails with `why`, as printer.txt does on a full disk; a limit of the
  // present size is a printer that cannot be opened at all.
  void limit_printer(size_t limit, const std::string& why) {
    printer_limit_ = limit;
    printer_limit_why_ = why;
  }
  // When set, printer_cancel_job fails and leaves the job's bytes.
  bool printer_cancel_fails = false;
  int printer_jobs = 0;  // jobs started

  std::string printer_bytes;
  std::string stdout_bytes;
  std::vector<std::string> commands;
  std::vector<std::string> exit_notices;
  int exit_status = -1;  // -1 until exit_process
  // What the clock says today; a fixed day, so that a test's month range
  // does not move with the machine's clock.
  SystemDate date{2026, 7, 14};

  // BIOS answers, free for tests to change after pose_as.
  VideoModeAnswer mode_answer;
  uint8_t model_byte = 0xFC;
  uint16_t convertible_monitor = 0;
  bool has_3270_table = false;
  uint8_t table_byte2 = 0xFF;
  bool answers_display_combination = false;
  uint8_t display_code = 0;
  bool has_ega = false;
  bool ega_mono = false;
  std::string maker_text = "IBM     ";
  int cpu_class = 3;  // what flags_round_trip and shift_left behave as

  // ---- Platform ----------------------------------------------------------
  VideoModeAnswer video_mode() override { return mode_answer; }
  uint8_t rom_model_byte() override { return model_byte; }
  uint16_t convertible_monitor_model() override { return convertible_monitor; }
  bool pc3270_table(uint8_t* byte2) override;
  bool display_combination(uint8_t* code) override;
  bool ega_information(bool* monochrome) override;
  void enable_cursor_emulation() override { cursor_emulation_ = true; }
  std::string rom_maker_text() override { return maker_text; }
  uint8_t bios_data(uint16_t offset) override { return bda_[offset & 0xFF]; }
  void set_bios_data(uint16_t offset, uint8_t value) override { bda_[offset & 0xFF] = value; }
  void set_cursor_position(uint8_t page, uint8_t row, uint8_t col) override;
  void set_cursor_shape(uint16_t shape) override;
  void set_visible_page(uint8_t page) override;
  uint8_t* display_memory(uint16_t segment) override;
  uint8_t retrace_status() override;
  uint16_t flags_round_trip(uint16_t value) override;
  uint16_t shift_left(uint16_t value, uint8_t count) override;
  void delay_ms(unsigned ms) override;
  int read_key_code() override;
  void printer_start_job() override;
  void printer_write(const char* bytes, size_t n) override;
  std::string printer_job_failure() override { return printer_failure_; }
  bool printer_cancel_job() override;
  void stdout_write(const char* bytes, size_t n) override { stdout_bytes.append(bytes, n); }
  SystemDate system_date() override { return date; }
  void run_command(const char* command_line) override { commands.emplace_back(command_line); }
  void add_exit_notice(const std::string& line) override { exit_notices.push_back(line); }
  [[noreturn]] void exit_process(int status) override;
  void* heap_alloc(size_t bytes) override;
  void heap_free(void* block) override;
  unsigned long heap_free_near() override { return 512; }
  unsigned long heap_free_far() override { return 640; }

 private:
  const uint8_t* visible_cells() const;
  int rows() const;

  std::deque<int> keys_;
  uint8_t bda_[BDA_SIZE] = {};
  std::vector<uint8_t> mono_memory_;
  std::vector<uint8_t> colour_memory_;
  uint16_t cursor_shape_ = 0x0607;
  uint8_t visible_page_ = 0;
  bool cursor_emulation_ = false;
  unsigned total_delay_ms_ = 0;
  unsigned delay_calls_ = 0;
  unsigned retrace_polls_ = 0;
  int heap_successes_left_ = -1;
  size_t printer_limit_ = SIZE_MAX;
  std::string printer_limit_why_;
  std::string printer_failure_;  // of the job under way
  size_t printer_job_start_ = 0;
  // Blocks handed out and not yet freed, with their sizes. Whatever is still
  // held when the fake goes away is freed then, as a process exit gives its
  // memory back (a halted run never closes its windows).
  std::unordered_map<void*, size_t> heap_blocks_;
};

// Installs a fresh FakePlatform for the duration of a test.
class ScopedFakePlatform {
 public:
  explicit ScopedFakePlatform(AdapterProfile profile = AdapterProfile::VGA_25) : fake_(profile) {
    platform_install(&fake_);
  }
  ~ScopedFakePlatform() { platform_install(nullptr); }
  FakePlatform& operator*() { return fake_; }
  FakePlatform* operator->() { return &fake_; }

 private:
  FakePlatform fake_;
};
