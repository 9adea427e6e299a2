// The platform the program runs on: a text terminal through curses. It
// answers the video BIOS questions as a VGA-class colour display in 80 x 25
// text mode (or a monochrome one when the terminal has no colours), keeps the
// display memory in arrays and puts the visible page on the terminal whenever
// the program waits (for a key or a pause), turns keys into PC key codes,
// appends printer output to printer.txt in the current directory, and gives
// the terminal back on every way out.
//
// Curses starts at the first call that needs the screen, so what the program
// writes to standard output before that goes to the plain terminal.
#pragma once

#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/platform.h"

// Whether the program can run here: standard input and output are terminals
// and TERM names a known terminal type that can place the cursor. false
// with a one-line reason.
bool terminal_backend_usable(std::string* why);

class TerminalPlatform : public Platform {
 public:
  // On standard input and output, with the terminal type from TERM.
  TerminalPlatform();
  // On the given streams and terminal type (for measurements and tests),
  // with the key decoder on the given clock; what the program writes to
  // standard output before the screen starts is then dropped instead of
  // going to file descriptor 1.
  TerminalPlatform(FILE* input, FILE* output, const char* term_name,
                   std::function<std::chrono::steady_clock::time_point()> key_clock =
                       std::chrono::steady_clock::now);
  ~TerminalPlatform() override;
  TerminalPlatform(const TerminalPlatform&) = delete;
  TerminalPlatform& operator=(const TerminalPlatform&) = delete;

  // The files printer.txt must never be (see PrinterFile); a report that
  // would go into one of them is not printed.
  void set_files_never_printed(std::vector<std::string> names);

  // Puts the changed cells on the terminal now, as before a wait.
  void flush_screen();
  // Makes the next flush clear the terminal and send every cell.
  void repaint_screen();

  VideoModeAnswer video_mode() override;
  uint8_t rom_model_byte() override { return 0xFC; }
  uint16_t convertible_monitor_model() override { return 0; }
  bool pc3270_table(uint8_t*) override { return false; }
  bool display_combination(uint8_t* code) override;
  bool ega_information(bool* monochrome) override;
  void enable_cursor_emulation() override;
  std::string rom_maker_text() override { return std::string(8, ' '); }
  SystemDate system_date() override { return system_clock_date(); }
  uint8_t bios_data(uint16_t offset) override;
  void set_bios_data(uint16_t offset, uint8_t value) override;
  void set_cursor_position(uint8_t page, uint8_t row, uint8_t col) override;
  void set_cursor_shape(uint16_t shape) override;
  void set_visible_page(uint8_t page) override;
  uint8_t* display_memory(uint16_t segment) override;
  uint8_t retrace_status() override { return 0x09; }
  uint16_t flags_round_trip(uint16_t value) override { return value & 0x7FFF; }
  uint16_t shift_left(uint16_t value, uint8_t count) override;
  void delay_ms(unsigned ms) override;
  int read_key_code() override;
  void printer_start_job() override;
  void printer_end_job() override;
  void printer_write(const char* bytes, size_t n) override;
  std::string printer_job_failure() override;
  bool printer_cancel_job() override;
  std::string printer_place() override;
  void stdout_write(const char* bytes, size_t n) override;
  void run_command(const char* command_line) override;
  void add_exit_notice(const std::string& line) override;
  void end_if_signalled() override;
  [[noreturn]] void exit_process(int status) override;
  void* heap_alloc(size_t bytes) override;
  void heap_free(void* block) override;
  unsigned long heap_free_near() override;
  unsigned long heap_free_far() override;

 private:
  struct State;
  void start_screen();
  void handle_pending_signal();
  [[noreturn]] void end_at_size_notice();
  [[noreturn]] void end_by_signal(int signal);
  void give_terminal_back();
  uint8_t* visible_page_cells();

  std::unique_ptr<State> state_;
};
