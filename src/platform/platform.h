// The machine as the program sees it: the facts and services that a PC with
// its video BIOS and DOS would give. Everything above this folder reaches the
// hardware through the one `Platform` installed here; the terminal backend is
// the implementation the program runs on, and tests install an in-memory twin.
//
// The interface answers questions and carries out services; it takes no
// decisions. Which adapter is present, how many rows the screen has, whether
// writes must avoid snow: all of that is worked out in src/window from the
// answers given here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Offsets into the BIOS data area (segment 0040h) that the screen code reads.
enum BiosDataOffset : uint16_t {
  BDA_CURSOR_TYPE = 0x60,     // word: cursor start line (high) and end line (low)
  BDA_PAGE_SIZE = 0x4C,       // word: bytes of one display page
  BDA_CURSOR_POS = 0x50,      // 8 words: per page, column (low) and row (high), 0-based
  BDA_ACTIVE_PAGE = 0x62,     // byte: the visible page
  BDA_ROWS_MINUS_ONE = 0x84,  // byte: text rows - 1 (EGA and later)
  BDA_CHAR_HEIGHT = 0x85,     // byte (word on a PC): scan lines per character
  BDA_VIDEO_CONTROL = 0x87,   // byte: bit 3 EGA not active, bit 0 cursor emulation off
  BDA_SIZE = 0x100,
};

// The text screen the program is laid out for and the terminal shows: 80
// columns by 25 rows.
constexpr int SCREEN_COLUMNS = 80;
constexpr int SCREEN_ROWS = 25;

// Display memory segments.
constexpr uint16_t SEG_MONO = 0xB000;
constexpr uint16_t SEG_COLOUR = 0xB800;
constexpr size_t DISPLAY_SEGMENT_BYTES = 0x8000;  // 32 KiB, enough for 8 pages of the screen

// A calendar date as DOS gives it (function 2Ah): the year in full, the
// month 1 to 12, the day 1 to 31.
struct SystemDate {
  int year = 0;
  int month = 0;
  int day = 0;
};

// The code of the ESC key, as read_key_code gives it.
constexpr int ESCAPE_KEY_CODE = 27;

struct VideoModeAnswer {
  uint8_t mode = 3;  // as the BIOS gives it, bit 7 included
  uint8_t columns = SCREEN_COLUMNS;
  uint8_t active_page = 0;
};

class Platform {
 public:
  virtual ~Platform() = default;

  // ---- Video BIOS queries ------------------------------------------------
  virtual VideoModeAnswer video_mode() = 0;             // function 0Fh
  virtual uint8_t rom_model_byte() = 0;                 // F000:FFFE
  virtual uint16_t convertible_monitor_model() = 0;     // function 15h; 5140h is the LCD
  virtual bool pc3270_table(uint8_t* byte2) = 0;        // function 30h; false: no table
  virtual bool display_combination(uint8_t* code) = 0;  // function 1Ah; false: no answer
  virtual bool ega_information(bool* monochrome) = 0;   // function 12h/10h; false: no EGA
  virtual void enable_cursor_emulation() = 0;           // function 12h/34h
  virtual std::string rom_maker_text() = 0;             // 8 characters at F000:800C

  // BIOS data area, read and written a byte at a time (words little-endian).
  virtual uint8_t bios_data(uint16_t offset) = 0;
  virtual void set_bios_data(uint16_t offset, uint8_t value) = 0;

  // Cursor services (functions 01h, 02h, 05h). Rows and columns are 0-based.
  virtual void set_cursor_position(uint8_t page, uint8_t row, uint8_t col) = 0;
  virtual void set_cursor_shape(uint16_t shape) = 0;
  virtual void set_visible_page(uint8_t page) = 0;

  // Display memory of one segment (SEG_MONO or SEG_COLOUR),
  // DISPLAY_SEGMENT_BYTES long, cells as character byte then attribute byte.
  virtual uint8_t* display_memory(uint16_t segment) = 0;
  // Colour adapter status port 3DAh: bit 0 horizontal retrace, bit 3 vertical.
  virtual uint8_t retrace_status() = 0;

  // ---- Processor ---------------------------------------------------------
  // Loads the flags register with `value` and returns what reads back.
  virtual uint16_t flags_round_trip(uint16_t value) = 0;
  // A 16-bit register shifted left by `count`, as the processor does it
  // (an 80186 or later takes the count modulo 32).
  virtual uint16_t shift_left(uint16_t value, uint8_t count) = 0;
  virtual void delay_ms(unsigned ms) = 0;

  // ---- DOS services ------------------------------------------------------
  // The next key code; blocks. Extended keys arrive as 0 then the scan code,
  // the ESC key as ESCAPE_KEY_CODE.
  virtual int read_key_code() = 0;
  // The printer (printer.txt), one job (a report) at a time. A job starts
  // with printer_start_job; a write that does not get all its bytes to the
  // printer fails the job, and the job's later writes are dropped.
  // printer_job_failure says why the job failed, "" while it has not;
  // printer_cancel_job takes out again what the job wrote, true when the
  // printer holds what it held before the job. printer_end_job says the
  // job's last byte is given: a job begun and not ended when the program
  // ends (a signal or a fatal failure part way through a report) is taken
  // out again, so that the printer holds only whole reports.
  virtual void printer_start_job() = 0;
  virtual void printer_end_job() {}
  virtual void printer_write(const char* bytes, size_t n) = 0;
  virtual std::string printer_job_failure() = 0;
  virtual bool printer_cancel_job() = 0;
  // Where the printer's bytes go, as the user would look for them: for
  // printer.txt its full path. A platform without one names the printer.
  virtual std::string printer_place() { return "printer.txt"; }
  virtual void stdout_write(const char* bytes, size_t n) = 0;
  // Today's date by the clock (function 2Ah), in local time.
  virtual SystemDate system_date() = 0;
  // Hands a command line to the command processor.
  virtual void run_command(const char* command_line) = 0;
  // A line to show the user once the screen has been given back (the halt box).
  virtual void add_exit_notice(const std::string& line) = 0;
  // Long work that reads no key calls this between its steps: a signal from
  // outside that ends the program, noted since the last look, ends it here
  // as it would at a key wait (the shutdown hook, then the terminal given
  // back). A platform that notes no signals has nothing to do.
  virtual void end_if_signalled() {}
  // Ends the process with the status; streams are flushed first.
  [[noreturn]] virtual void exit_process(int status) = 0;

  // ---- Heap for save-under buffers ----------------------------------------
  virtual void* heap_alloc(size_t bytes) = 0;  // nullptr when exhausted
  virtual void heap_free(void* block) = 0;
  virtual unsigned long heap_free_near() = 0;  // free bytes of the small heap
  virtual unsigned long heap_free_far() = 0;   // free bytes of the large heap
};

// The platform in force. REQUIRES: platform_install has been called.
Platform& the_platform();
void platform_install(Platform* platform);

// Today's date: by the installed platform when there is one, otherwise by
// the system clock (the command-line modes run with no platform).
SystemDate today();
// The system clock's date in local time, which the terminal platform gives.
SystemDate system_clock_date();

// Called by the platform when it must end the run from outside (a signal
// seen while waiting for a key): the program closes what it holds, as on a
// normal exit, and returns; the platform then ends the process.
using ShutdownHook = void (*)();
void platform_set_shutdown_hook(ShutdownHook hook);
ShutdownHook platform_shutdown_hook();
