// The register's dialogs driven from key scripts on the in-memory platform
// and file system. The screen stands as the main menu leaves it (windows set
// up on the grey background, the main menu's options in force), the register
// is open, and every wait for a key is kept with the screen, the number of
// stacked windows and the look of the current window, so that a test can
// follow a dialog window by window. The register is read back through the
// index and the bytes of notes.dat.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "console/console.h"
#include "index/index.h"
#include "index/index_check.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/register/note_record.h"
#include "notes/register/note_register.h"
#include "support/module_reset.h"
#include "support/recording_platform.h"
#include "support/register_reset.h"
#include "support/screen_picture.h"
#include "support/stored_notes.h"
#include "window/screen.h"
#include "window/video_detect.h"
#include "window/window.h"

// The dialog windows by where they stand and the title they show. The month
// and Check Data windows share their place and differ only in the title.
struct DialogWindow {
  const char* name;
  int top, left, height, width;
  const char* title;  // as drawn on the top frame
};
inline constexpr DialogWindow DIALOG_WINDOWS[] = {
    {"menu", 5, 14, 11, 42, " Savings Note Entry "},
    {"serial", 5, 19, 11, 45, " Savings Note Entry "},
    {"face", 6, 18, 12, 45, "Select Face Value"},
    {"year", 8, 14, 12, 18, " Select Issue "},
    {"month", 10, 12, 15, 45, " Select Issue Month"},
    {"check", 10, 12, 15, 45, " Check Data"},
    {"delete", 6, 17, 5, 44, " Delete a Note "},
    {"update", 5, 14, 5, 44, " Update a Note "},
    {"update note", 5, 14, 15, 45, " Update Note"},
};

// The text on a window's top frame between its corners, without the frame
// line on either side: the title as the user sees it.
inline std::string drawn_title(const ScreenShot& shot, int top, int left, int width) {
  std::string row = shot.text_at(top, left + 1, width - 2);
  const char frame = static_cast<char>(0xCD);  // double line in code page 437
  size_t first = row.find_first_not_of(frame);
  if (first == std::string::npos) return "";
  return row.substr(first, row.find_last_not_of(frame) - first + 1);
}

// One wait for a key.
struct KeyWait {
  ScreenShot shot;
  int windows = 0;     // stacked above the whole-screen window
  uint16_t look = 0;   // the current window's shadow and hidden-cursor options
  std::string window;  // DIALOG_WINDOWS name, "screen" for the background, "?"
  WindowPlace current{};
};

class DialogPlatform : public RecordingPlatform {
 public:
  std::vector<KeyWait> waits;

  int read_key_code() override {
    KeyWait wait;
    wait.shot = take_screen_shot(*this, 25);
    wait.current = current_window_place();
    wait.windows = wait.current.stacked;
    wait.look = wait.current.options & (WO_SHADOW | WO_HIDE_CURSOR);
    wait.window = wait.windows == 0 ? "screen" : "?";
    for (const DialogWindow& d : DIALOG_WINDOWS) {
      const WindowPlace& w = wait.current;
      if (wait.windows > 0 && w.top == d.top && w.left == d.left && w.height == d.height &&
          w.width == d.width && drawn_title(wait.shot, d.top, d.left, d.width) == d.title)
        wait.window = d.name;
    }
    waits.push_back(wait);
    return RecordingPlatform::read_key_code();
  }

  // The windows waited in, a run of waits in one window counted once (a
  // typed line waits once per key).
  std::vector<std::string> window_flow() const {
    std::vector<std::string> flow;
    for (const KeyWait& w : waits)
      if (flow.empty() || flow.back() != w.window) flow.push_back(w.window);
    return flow;
  }

  // The waits in the named window, in order.
  std::vector<const KeyWait*> waits_in(const std::string& name) const {
    std::vector<const KeyWait*> found;
    for (const KeyWait& w : waits)
      if (w.window == name) found.push_back(&w);
    return found;
  }
};

// A row of the waited-in window's interior as its characters, trailing
// blanks cut.
inline std::string interior_row(const KeyWait& wait, int row) {
  const WindowPlace& w = wait.current;
  std::string text = wait.shot.text_at(w.in_top + row - 1, w.in_left, w.in_width);
  return text.substr(0, text.find_last_not_of(' ') + 1);
}

// A stored note's four fields, each up to its NUL.
struct NoteFields {
  std::string serial, face_value, issue_year, issue_month;
  bool operator==(const NoteFields&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const NoteFields& n) {
  return out << '{' << n.serial << ' ' << n.face_value << ' ' << n.issue_year << ' '
             << n.issue_month << '}';
}

template <size_t WIDTH>
std::string field_value(const char (&field)[WIDTH]) {
  return std::string(field, strnlen(field, WIDTH));
}
inline NoteFields fields_of(const NoteRecord& r) {
  return {field_value(r.serial), field_value(r.face_value), field_value(r.issue_year),
          field_value(r.issue_month)};
}

// One index entry with the note its record holds.
struct Registered {
  std::string key;
  int32_t rec_pos;
  NoteFields note;
  bool operator==(const Registered&) const = default;
};
inline std::ostream& operator<<(std::ostream& out, const Registered& r) {
  return out << r.key << '@' << r.rec_pos << '=' << r.note;
}

inline std::vector<uint8_t> data_bytes(const MemoryFileIo& files) {
  return files.file_bytes(NOTE_DATA_FILE);
}

// The record at `position` of notes.dat as its 25 bytes.
inline std::string record_bytes(const MemoryFileIo& files, int32_t position) {
  std::vector<uint8_t> data = data_bytes(files);
  if (position < 0 || static_cast<size_t>(position) + NOTE_RECORD_SIZE > data.size()) return "";
  return std::string(data.begin() + position, data.begin() + position + NOTE_RECORD_SIZE);
}

// The open register as the user sees it: every index entry in index order
// with the note of the record it names. An entry that names no whole record
// shows as the serial "<missing>".
inline std::vector<Registered> registered_notes(const MemoryFileIo& files) {
  std::vector<Registered> notes;
  KeyIndex& index = note_register().note_index;
  index_go_first(index);
  IndexEntry entry;
  while (index_next(entry, index) == 1) {
    std::string bytes = record_bytes(files, entry.rec_pos);
    NoteFields note{"<missing>", "", "", ""};
    if (!bytes.empty()) {
      NoteRecord record;
      std::memcpy(&record, bytes.data(), sizeof record);
      note = fields_of(record);
    }
    notes.push_back({entry.key, entry.rec_pos, note});
  }
  return notes;
}

// Puts `io` in as the file seam for a scope and `back` again after it.
class SeamSwap {
 public:
  SeamSwap(FileIo& io, FileIo& back) : back_(back) { file_io_install(&io); }
  ~SeamSwap() { file_io_install(&back_); }
  SeamSwap(const SeamSwap&) = delete;
  SeamSwap& operator=(const SeamSwap&) = delete;

 private:
  FileIo& back_;
};

// The screen as the main menu leaves it before it runs the entry menu.
inline void start_screen_as_main_menu_leaves_it() {
  detect_video();
  init_windows(0x70, 1, 0);
  set_window_options(WO_SHADOW_RIGHT);
}

class NotesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    reset_screen_modules();
    start_screen_as_main_menu_leaves_it();
    open_note_files();
  }
  void TearDown() override { reset_screen_modules(); }

  // Runs the Savings Note Entry menu on the script, one key per byte; the
  // script ends with ESC, which returns from the menu.
  void run_menu(const std::string& script) {
    push_script(script);
    try {
      run_note_entry_menu();
    } catch (const KeysExhausted&) {
      ADD_FAILURE() << "the menu was still waiting for a key";
    }
    EXPECT_EQ(fake.keys_left(), 0u) << "keys left over";
  }

  void push_script(const std::string& script) {
    for (unsigned char c : script) fake.push_keys({c});
  }

  std::vector<Registered> notes() { return registered_notes(files()); }
  size_t data_length() { return data_bytes(files()).size(); }
  MemoryFileIo& files() { return register_files.files; }

  InMemoryRegister register_files;
  DialogPlatform fake;
};

// Every cell outside the rectangles is a blank in the background attribute:
// no message and no prompt left over.
struct Rect {
  int top, left, height, width;
};
inline ::testing::AssertionResult blank_outside(const ScreenShot& shot,
                                                const std::vector<Rect>& rects) {
  for (int row = 1; row <= 25; ++row) {
    for (int col = 1; col <= 80; ++col) {
      bool covered = false;
      for (const Rect& r : rects)
        covered = covered || (row >= r.top && row < r.top + r.height && col >= r.left &&
                              col < r.left + r.width);
      if (covered) continue;
      if (shot.char_at(row, col) != ' ' || shot.attr_at(row, col) != 0x70)
        return ::testing::AssertionFailure()
               << "cell " << row << "," << col << " holds " << int(shot.char_at(row, col)) << " in "
               << int(shot.attr_at(row, col));
    }
  }
  return ::testing::AssertionSuccess();
}
