// Console services: keys, typed lines, the printer, standard output, the
// command processor and the process exit, as the dialogs, reports and fatal
// paths take them. Echo goes into the console's text area (the current
// window's interior) in its text attribute; the window manager sets both.
#pragma once

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <string>

#include "platform/fatal_report.h"
#include "platform/platform.h"

struct TextArea {
  uint8_t left = 1, top = 1, right = SCREEN_COLUMNS, bottom = SCREEN_ROWS;  // 1-based, inclusive
};

// The console's two settings; one for the program, reachable for tests.
struct ConsoleState {
  TextArea text_area;
  uint8_t text_attribute = 0x07;
};
ConsoleState& console_state();
void console_reset();

// The key codes that read_key gives for the keys the dialogs name. The names
// steer clear of the curses KEY_ macros, which the platform includes.
constexpr int KEY_CODE_EXTENDED = 0;  // an extended key: its scan code is the next read
constexpr int KEY_CODE_BACKSPACE = 8;
constexpr int KEY_CODE_ENTER = 13;
constexpr int KEY_CODE_ESCAPE = ESCAPE_KEY_CODE;

// Waits for one key and returns its code, without echo. An extended key gives
// KEY_CODE_EXTENDED on this read and its scan code on the next.
int read_key();
// As read_key, then writes the character at the cursor inside the text area.
int read_key_echo();
// Reads a line at the cursor with echo and backspace editing, ended by Enter.
// Stores at most capacity - 1 characters and a NUL; the rest is dropped. The
// echo keeps to the cursor's row, from the cursor to the text area's right
// edge; a longer line slides left there, its end in view.
void read_line(char* buffer, size_t capacity);
// As read_line, but ESC ends it as well: false, with an empty buffer, when
// the line was ended by ESC.
bool read_line_or_escape(char* buffer, size_t capacity);
// A key code as the character set upper-cases it (a to z become A to Z;
// every other code stays).
int to_upper(int code);

void set_text_area(uint8_t left, uint8_t top, uint8_t right, uint8_t bottom);
void set_text_attribute(uint8_t attribute);

// A printed report is one print job: begun before its first byte and ended
// after its last. A job the printer could not take whole is taken out again
// where the printer allows, so that no part of it passes for a report.
struct PrintOutcome {
  bool printed = true;    // every byte of the report reached the printer
  std::string failure;    // why not, for the user: the file and the reason
  bool taken_out = true;  // the printer holds nothing of the failed report
  std::string place;      // where a printed report went (printer.txt's path)
};
void printer_begin_report();
PrintOutcome printer_end_report();

// The byte stream to the printer: bytes go out exactly as given.
void printer(const char* text);
void printer_bytes(const char* bytes, size_t n);

// Long work that reads no key (copying, sorting and printing the register)
// calls this between its steps, where the program may end: a signal from
// outside that ends the program, noted meanwhile, ends it here with the
// clean-up of a normal end, as it would at the next key wait.
void end_if_signalled();

// Hands a command line to the command processor and returns when it is done.
void run_command(const char* command_line);
// Flushes the streams and ends the process with the status.
[[noreturn]] void terminate(int status);
