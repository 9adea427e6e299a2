// The terminal platform: the PC facts it answers, its display memory and
// BIOS data, keys, printer, standard output, the "cls" command and the ways
// out. The curses session itself is in terminal_screen.cpp.
#include "platform/terminal_backend.h"

#include <fcntl.h>
#include <malloc.h>
#include <strings.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <utility>
#include <vector>

#include "platform/cp437.h"
#include "platform/printer_file.h"
#include "platform/teletype.h"
#include "platform/terminal_keys.h"
#include "platform/terminal_screen.h"
#include "platform/terminal_signals.h"
#include "platform/terminal_type.h"
#include "platform/text_page.h"

namespace {

// The key wait wakes this often to see a signal's note.
constexpr int KEY_WAIT_MS = 150;

// A wait in whole milliseconds, rounded up: a wait for the rest of a key
// that times out has let the escape delay run out.
int whole_ms(std::chrono::steady_clock::duration wait) {
  return static_cast<int>(std::chrono::ceil<std::chrono::milliseconds>(wait).count());
}
constexpr uint8_t BLANK_ATTRIBUTE = 0x07;
constexpr uint16_t PAGE_SIZE = 4096;

// The screen whose terminal must be given back if the process ends by a path
// that bypasses exit_process (a plain exit() somewhere).
TerminalScreen* screen_to_restore = nullptr;

extern "C" void restore_screen_at_exit() {
  if (screen_to_restore != nullptr) screen_to_restore->stop();
}

void write_all(int fd, const char* bytes, size_t n) {
  while (n > 0) {
    ssize_t written = write(fd, bytes, n);
    if (written < 0) {
      if (errno == EINTR) continue;
      return;
    }
    bytes += written;
    n -= static_cast<size_t>(written);
  }
}

uint16_t read_word(const uint8_t* bda, uint16_t offset) {
  return static_cast<uint16_t>(bda[offset] | (bda[offset + 1] << 8));
}

void write_word(uint8_t* bda, uint16_t offset, uint16_t value) {
  bda[offset] = value & 0xFF;
  bda[offset + 1] = value >> 8;
}

}  // namespace

struct TerminalPlatform::State {
  State(FILE* input, FILE* output, const char* term_name, bool standard_streams, KeyClock key_clock)
      : screen(input, output, term_name),
        standard_streams(standard_streams),
        mono_memory(DISPLAY_SEGMENT_BYTES),
        colour_memory(DISPLAY_SEGMENT_BYTES),
        keys(std::move(key_clock)) {
    for (auto* memory : {&mono_memory, &colour_memory}) {
      for (size_t i = 0; i < DISPLAY_SEGMENT_BYTES; i += 2) {
        (*memory)[i] = ' ';
        (*memory)[i + 1] = BLANK_ATTRIBUTE;
      }
    }
    set_bios_defaults(false);
  }

  // The BIOS data of a VGA in text mode 3 (or 7), 80 x 25, after start-up.
  void set_bios_defaults(bool monochrome) {
    std::memset(bda, 0, sizeof bda);
    bda[0x49] = monochrome ? 7 : 3;  // current mode
    write_word(bda, 0x4A, 80);       // columns
    write_word(bda, BDA_PAGE_SIZE, PAGE_SIZE);
    write_word(bda, BDA_CURSOR_TYPE, monochrome ? 0x0B0C : 0x0607);
    write_word(bda, 0x63, monochrome ? 0x3B4 : 0x3D4);  // CRT controller port
    bda[BDA_ROWS_MINUS_ONE] = PAGE_ROWS - 1;
    bda[BDA_CHAR_HEIGHT] = monochrome ? 14 : 16;
    bda[BDA_VIDEO_CONTROL] = 0x60;
  }

  TerminalScreen screen;
  bool standard_streams;
  bool started = false;
  bool monochrome = false;
  bool shutting_down = false;
  std::vector<uint8_t> mono_memory;
  std::vector<uint8_t> colour_memory;
  uint8_t bda[BDA_SIZE] = {};
  std::deque<int> queued_keys;  // decoded, not yet read
  KeyDecoder keys;
  PrinterFile printer{"printer.txt"};
  bool screen_shown = false;              // curses has taken the terminal
  std::string kept_output;                // standard output, for a failing exit
  std::vector<std::string> exit_notices;  // shown after a failing exit
};

bool terminal_backend_usable(std::string* why) {
  if (!isatty(STDIN_FILENO)) {
    *why = "standard input is not a terminal";
    return false;
  }
  if (!isatty(STDOUT_FILENO)) {
    *why = "standard output is not a terminal";
    return false;
  }
  const char* term = std::getenv("TERM");
  if (term == nullptr || *term == '\0') {
    *why = "TERM is not set, so the terminal type is not known";
    return false;
  }
  switch (check_terminal_type(term)) {
    case TerminalTypeCheck::USABLE:
      break;
    case TerminalTypeCheck::UNKNOWN:
      *why = std::string("the terminal type \"") + term + "\" is not known";
      return false;
    case TerminalTypeCheck::NO_CURSOR_ADDRESSING:
      *why = std::string("the terminal type \"") + term +
             "\" cannot place the cursor, so the screen cannot be drawn";
      return false;
  }
  return true;
}

TerminalPlatform::TerminalPlatform()
    : state_(
          std::make_unique<State>(stdin, stdout, nullptr, true, std::chrono::steady_clock::now)) {}

TerminalPlatform::TerminalPlatform(FILE* input, FILE* output, const char* term_name,
                                   KeyClock key_clock)
    : state_(std::make_unique<State>(input, output, term_name, false, std::move(key_clock))) {}

TerminalPlatform::~TerminalPlatform() {
  if (screen_to_restore == &state_->screen) screen_to_restore = nullptr;
  state_->screen.stop();
}

void TerminalPlatform::start_screen() {
  State& s = *state_;
  if (s.started) return;
  s.started = true;
  // Before curses, so that curses leaves these signals to us.
  install_exit_signal_handlers();
  std::string why;
  if (!s.screen.start(&why)) {
    // The same ending as every other failure: the line on standard error,
    // status 1, and no clean-up of a register that may be half changed.
    add_exit_notice("savnotes: " + why);
    exit_process(1);
  }
  s.screen_shown = true;
  s.monochrome = s.screen.colour_support() == ColourSupport::MONOCHROME;
  s.set_bios_defaults(s.monochrome);
  if (screen_to_restore == nullptr) {
    static bool registered = false;
    if (!registered) std::atexit(restore_screen_at_exit);
    registered = true;
    screen_to_restore = &s.screen;
  }
}

uint8_t* TerminalPlatform::visible_page_cells() {
  State& s = *state_;
  uint8_t* memory = s.monochrome ? s.mono_memory.data() : s.colour_memory.data();
  TextPageSpan span =
      text_page_span(s.bda[BDA_ACTIVE_PAGE] & 7, read_word(s.bda, BDA_PAGE_SIZE), PAGE_BYTES / 2);
  // The terminal shows a whole page; one the display memory cannot hold
  // whole is shown from the first page.
  return memory + (span.cells * 2 == PAGE_BYTES ? span.offset : 0);
}

void TerminalPlatform::flush_screen() {
  start_screen();
  State& s = *state_;
  int page = s.bda[BDA_ACTIVE_PAGE] & 7;
  s.screen.show(visible_page_cells(), s.bda[bda_cursor_row(page)], s.bda[bda_cursor_col(page)],
                read_word(s.bda, BDA_CURSOR_TYPE), s.bda[BDA_CHAR_HEIGHT]);
}

void TerminalPlatform::repaint_screen() {
  start_screen();
  state_->screen.repaint();
}

// ---- Video BIOS ----------------------------------------------------------

VideoModeAnswer TerminalPlatform::video_mode() {
  start_screen();
  VideoModeAnswer answer;
  answer.mode = state_->monochrome ? 7 : 3;
  answer.columns = PAGE_COLUMNS;
  answer.active_page = state_->bda[BDA_ACTIVE_PAGE];
  return answer;
}

bool TerminalPlatform::display_combination(uint8_t* code) {
  start_screen();
  *code = state_->monochrome ? 7 : 8;  // VGA with a monochrome or a colour display
  return true;
}

bool TerminalPlatform::ega_information(bool* monochrome) {
  start_screen();
  *monochrome = state_->monochrome;
  return true;
}

void TerminalPlatform::enable_cursor_emulation() {
  start_screen();
  state_->bda[BDA_VIDEO_CONTROL] &= ~0x01;
}

uint8_t TerminalPlatform::bios_data(uint16_t offset) {
  start_screen();
  return offset < BDA_SIZE ? state_->bda[offset] : 0;
}

void TerminalPlatform::set_bios_data(uint16_t offset, uint8_t value) {
  start_screen();
  if (offset < BDA_SIZE) state_->bda[offset] = value;
}

void TerminalPlatform::set_cursor_position(uint8_t page, uint8_t row, uint8_t col) {
  start_screen();
  state_->bda[bda_cursor_col(page)] = col;
  state_->bda[bda_cursor_row(page)] = row;
}

void TerminalPlatform::set_cursor_shape(uint16_t shape) {
  start_screen();
  write_word(state_->bda, BDA_CURSOR_TYPE, shape);
}

void TerminalPlatform::set_visible_page(uint8_t page) {
  start_screen();
  state_->bda[BDA_ACTIVE_PAGE] = page & 7;
}

uint8_t* TerminalPlatform::display_memory(uint16_t segment) {
  start_screen();
  return segment == SEG_MONO ? state_->mono_memory.data() : state_->colour_memory.data();
}

// ---- Processor -----------------------------------------------------------

uint16_t TerminalPlatform::shift_left(uint16_t value, uint8_t count) {
  unsigned n = count & 31u;
  return n >= 16 ? 0 : static_cast<uint16_t>(value << n);
}

void TerminalPlatform::delay_ms(unsigned ms) {
  handle_pending_signal();
  flush_screen();
  timespec left = {static_cast<time_t>(ms / 1000), static_cast<long>(ms % 1000) * 1000000};
  // A signal cuts the pause short; it is acted on just below.
  nanosleep(&left, nullptr);
  handle_pending_signal();
}

// ---- DOS services --------------------------------------------------------

int TerminalPlatform::read_key_code() {
  State& s = *state_;
  if (!s.queued_keys.empty()) {
    int code = s.queued_keys.front();
    s.queued_keys.pop_front();
    return code;
  }
  // The user may look at printer.txt while the program waits.
  s.printer.flush();
  start_screen();
  for (;;) {
    handle_pending_signal();
    flush_screen();
    // Inside a sequence the wait is only for the rest of it; once that time
    // is up, a byte already there is still taken first, so that a key whose
    // bytes all came is whole however late the program gets to them.
    bool inside = s.keys.pending();
    TerminalInput input = s.screen.wait_input(inside ? whole_ms(s.keys.time_left()) : KEY_WAIT_MS);
    if (input.kind == InputKind::END_OF_INPUT) end_by_signal(SIGHUP);
    std::vector<int> codes;
    if (input.kind == InputKind::CHARACTER) {
      // The decoder reads UTF-8, whatever the terminal's own encoding.
      std::string bytes;
      append_utf8(bytes, static_cast<char32_t>(input.value));
      for (char byte : bytes) s.keys.feed(static_cast<uint8_t>(byte), &codes);
    } else if (inside) {
      s.keys.expire(&codes);
    }
    if (codes.empty()) continue;
    if (s.screen.too_small()) {
      // Keys typed at the notice of a too small terminal are not the
      // program's, but ESC leaves it: a terminal that cannot be made larger
      // must not hold the user.
      if (codes[0] == ESCAPE_KEY_CODE) end_at_size_notice();
      continue;
    }
    s.queued_keys.assign(codes.begin() + 1, codes.end());
    return codes[0];
  }
}

void TerminalPlatform::set_files_never_printed(std::vector<std::string> names) {
  state_->printer.set_files_never_printed(std::move(names));
}

void TerminalPlatform::printer_start_job() { state_->printer.start_job(); }

void TerminalPlatform::printer_end_job() { state_->printer.end_job(); }

// A failure is the report's to tell on the screen while the user is there
// to read it; nothing of it waits for the exit.
void TerminalPlatform::printer_write(const char* bytes, size_t n) {
  state_->printer.write(bytes, n);
}

std::string TerminalPlatform::printer_job_failure() { return state_->printer.failure(); }

bool TerminalPlatform::printer_cancel_job() { return state_->printer.cancel_job(); }

std::string TerminalPlatform::printer_place() { return state_->printer.place(); }

void TerminalPlatform::stdout_write(const char* bytes, size_t n) {
  State& s = *state_;
  s.printer.flush();
  // Kept either way: a failing exit repeats it on standard error.
  s.kept_output.append(bytes, n);
  if (!s.screen.active()) {
    if (s.standard_streams) write_all(STDOUT_FILENO, bytes, n);
    return;
  }
  int page = s.bda[BDA_ACTIVE_PAGE] & 7;
  int col = s.bda[bda_cursor_col(page)];
  int row = s.bda[bda_cursor_row(page)];
  TeletypePage cells{visible_page_cells(), PAGE_ROWS, PAGE_COLUMNS, BLANK_ATTRIBUTE};
  teletype_write(cells, &row, &col, bytes, n);
  s.bda[bda_cursor_col(page)] = static_cast<uint8_t>(col);
  s.bda[bda_cursor_row(page)] = static_cast<uint8_t>(row);
}

void TerminalPlatform::run_command(const char* command_line) {
  // The one command the program gives is "cls"; it is carried out here, so
  // no command processor is started for it. Other commands do nothing.
  std::string command(command_line);
  size_t first = command.find_first_not_of(" \t");
  size_t last = command.find_last_not_of(" \t\r\n");
  if (first == std::string::npos ||
      strcasecmp(command.substr(first, last - first + 1).c_str(), "cls") != 0) {
    return;
  }
  start_screen();
  uint8_t* cells = visible_page_cells();
  for (size_t i = 0; i < PAGE_BYTES; i += 2) {
    cells[i] = ' ';
    cells[i + 1] = BLANK_ATTRIBUTE;
  }
  int page = state_->bda[BDA_ACTIVE_PAGE] & 7;
  state_->bda[bda_cursor_col(page)] = 0;
  state_->bda[bda_cursor_row(page)] = 0;
  flush_screen();
}

void TerminalPlatform::add_exit_notice(const std::string& line) {
  state_->exit_notices.push_back(line);
}

void TerminalPlatform::give_terminal_back() {
  State& s = *state_;
  // Every way out comes here; one part way through a printed report leaves
  // printer.txt with the whole reports before it only.
  s.printer.cut_unfinished_job();
  s.printer.close();
  s.screen.stop();
}

void TerminalPlatform::exit_process(int status) {
  State& s = *state_;
  if (s.screen.active()) flush_screen();
  give_terminal_back();
  // What the screen showed of a failure is gone with the screen, so it is
  // repeated where the user can read it. Output from before the screen
  // started is repeated only once a screen has been over it: until then it
  // stands on the plain terminal, and a second copy would only confuse.
  if (status != 0) {
    std::string text;
    if (s.screen_shown)
      text = cp437_to_terminal_text(s.kept_output.data(), s.kept_output.size(), s.screen.utf8());
    if (!text.empty() && text.back() != '\n') text += '\n';
    for (const std::string& line : s.exit_notices) {
      text += cp437_to_terminal_text(line.data(), line.size(), s.screen.utf8()) + "\n";
    }
    std::fputs(text.c_str(), stderr);
  }
  std::fflush(stdout);
  std::fflush(stderr);
  std::exit(status);
}

void TerminalPlatform::end_at_size_notice() {
  State& s = *state_;
  // The same way out as a signal from outside, but ended as ESC at the main
  // menu ends: status 0.
  if (!s.shutting_down) {
    s.shutting_down = true;
    if (ShutdownHook hook = platform_shutdown_hook()) hook();
  }
  TerminalPlatform::exit_process(0);
}

void TerminalPlatform::end_if_signalled() { handle_pending_signal(); }

void TerminalPlatform::handle_pending_signal() {
  // Stopped and continued: whoever had the terminal meanwhile left it in
  // their modes and with their text on it.
  if (take_continue_note()) state_->screen.resume();
  int signal = pending_exit_signal();
  if (signal != 0) end_by_signal(signal);
}

void TerminalPlatform::end_by_signal(int signal) {
  State& s = *state_;
  if (!s.shutting_down) {
    s.shutting_down = true;
    if (ShutdownHook hook = platform_shutdown_hook()) hook();
  }
  give_terminal_back();
  std::fflush(stderr);
  die_by_signal(signal);
}

// ---- Heap ----------------------------------------------------------------

void* TerminalPlatform::heap_alloc(size_t bytes) { return std::malloc(bytes == 0 ? 1 : bytes); }

void TerminalPlatform::heap_free(void* block) { std::free(block); }

unsigned long TerminalPlatform::heap_free_near() {
  // Free bytes held by the allocator, ready for new blocks.
  return static_cast<unsigned long>(mallinfo2().fordblks);
}

unsigned long TerminalPlatform::heap_free_far() {
  // Memory the system could still give the process.
  if (FILE* meminfo = std::fopen("/proc/meminfo", "r")) {
    char line[128];
    unsigned long kib = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr) {
      found = std::sscanf(line, "MemAvailable: %lu kB", &kib) == 1;
    }
    std::fclose(meminfo);
    if (found) return kib * 1024;
  }
  long pages = sysconf(_SC_AVPHYS_PAGES);
  long page_size = sysconf(_SC_PAGESIZE);
  return pages > 0 && page_size > 0 ? static_cast<unsigned long>(pages) * page_size : 0;
}
