// The list of all notes on the screen: a framed window over the whole
// screen, one note a row, 16 rows a page, the totals of the register under
// them and a line that tells where the chosen note stands (or what is being
// searched for); the keys are named on the row below the window.
//
// The list reads the register through its index as it goes and keeps only
// the entry at the top of the page, its place and the row chosen: every
// page is read again from the index, so that after a deletion or an update
// the list shows the register as it now is. The order by serial walks
// notes.idx; the order by issue date walks the all-notes report's work
// files, made when that order is first asked for and again after a change.
// Every change goes through the register's own commit, as the entry
// dialogs' changes do; the update is the entry menu's own update dialog.
#include "valuation/reports/notes_list.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "console/console.h"
#include "notes/dialogs/note_dialogs.h"
#include "notes/register/note_order.h"
#include "notes/register/note_register.h"
#include "platform/cp437.h"
#include "platform/file_io.h"
#include "platform/platform.h"
#include "valuation/reports/list_order.h"
#include "valuation/reports/redemption_period.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/single_note_report.h"
#include "valuation/reports/sort_files.h"
#include "valuation/values/list_lines.h"
#include "valuation/values/register_totals.h"
#include "window/dialog.h"
#include "window/screen.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {

constexpr int PAGE_ROWS = 16;
// The window leaves the screen's last row free below its shadow, for the
// keys and for the "press any key ..." of the dialogs opened over it.
constexpr WindowSpec LIST_WINDOW = dialog_window(1, 1, 23, 78, REPORT_WINDOW_ID);
constexpr int HEADINGS_ROW = 1;
constexpr int FIRST_NOTE_ROW = 2;
constexpr int RULE_ROW = FIRST_NOTE_ROW + PAGE_ROWS;
constexpr int TOTALS_ROW = RULE_ROW + 1;
constexpr int COUNT_ROW = TOTALS_ROW + 1;
constexpr int STATUS_ROW = COUNT_ROW + 1;
constexpr int KEYS_ROW = SCREEN_ROWS;  // the screen's last
constexpr uint8_t CHOSEN_ROW_ATTR = ATTR_BLACK_ON_GREY;
// A single line across the window, ending in the double frame's T pieces.
constexpr char RULE = '\xC4';
constexpr char RULE_LEFT = '\xC7';
constexpr char RULE_RIGHT = '\xB6';
constexpr const char* KEYS_TEXT =
    "Type a serial to find  Enter report  Del delete  Ins update  Tab order  ESC back";

// The second codes of the extended keys the list acts on, each also with
// Ctrl held (a PC gives the Ctrl forms codes of their own).
enum class ListKey { UP, DOWN, PAGE_UP, PAGE_DOWN, HOME, END, INSERT, DELETE, OTHER };

ListKey list_key_of(int scan_code) {
  switch (scan_code) {
    case 0x48:
    case 0x8D:
      return ListKey::UP;
    case 0x50:
    case 0x91:
      return ListKey::DOWN;
    case 0x49:
    case 0x84:
      return ListKey::PAGE_UP;
    case 0x51:
    case 0x76:
      return ListKey::PAGE_DOWN;
    case 0x47:
    case 0x77:
      return ListKey::HOME;
    case 0x4F:
    case 0x75:
      return ListKey::END;
    case 0x52:
    case 0x92:
      return ListKey::INSERT;
    case 0x53:
    case 0x93:
      return ListKey::DELETE;
    default:
      return ListKey::OTHER;
  }
}

// A key that a serial can hold, as the serial prompt takes them: the
// printable characters and the PC's own from 0x80 on.
bool serial_character(int code) {
  return (code >= 0x20 && code < 0x7F) || (code >= 0x80 && code <= 0xFF);
}

class NotesList {
 public:
  explicit NotesList(CalendarMonth month) : month_(month) {}

  void run() {
    read_register();
    open_list_window();
    for (;;) {
      draw();
      int key = read_key();
      message_.clear();
      if (key == KEY_CODE_EXTENDED) {
        if (!act_on_extended(list_key_of(read_key()))) switch_order();
      } else if (key == KEY_CODE_ESCAPE) {
        break;
      } else if (key == KEY_CODE_ENTER) {
        typed_.clear();
        show_chosen_note();
      } else if (key == KEY_CODE_BACKSPACE) {
        if (!typed_.empty()) typed_.pop_back();
        if (!typed_.empty()) find_typed();
      } else if (serial_character(key)) {
        if (typed_.size() < SERIAL_MAX) typed_.push_back(static_cast<char>(key));
        find_typed();
      } else {
        switch_order();
      }
    }
    close_list_window();
    close_sort_index();
  }

 private:
  ListOrder& order() { return by_issue_ ? issue_ : serial_; }
  int64_t chosen_place() const { return top_place_ + chosen_; }

  // ---- Reading the register ----------------------------------------------

  // The totals and the order by serial afresh, from the register as it now
  // stands; the order by issue date is made again when it is next shown.
  void read_register() {
    NoteRegister& reg = note_register();
    order_begin(serial_, reg.note_index, reg.note_file);
    totals_ = register_totals(month_, [this](const char* key, int32_t rec_pos) {
      order_add_entry(serial_, key, rec_pos);
    });
    issue_ready_ = false;
  }

  // The report's work files, made from the register as it now stands.
  bool make_issue_order() {
    if (issue_ready_) return true;
    close_sort_index();
    build_sort_data_file();
    build_sort_index();
    SortFiles& s = sort_files();
    if (s.sort_file <= 0 || !s.sort_index_open) {
      message_ = "Unable to open sort file";
      return false;
    }
    order_begin(issue_, s.sort_index, s.sort_file);
    order_add_all_entries(issue_);
    issue_ready_ = true;
    return true;
  }

  // ---- Places --------------------------------------------------------------

  // Shows the note at `place` on row `row` of the page where it can stand
  // there, else as near it as the ends of the order let it.
  void show_place(int64_t place, int row) {
    int64_t count = order().count;
    if (count == 0) {
      top_place_ = 0;
      chosen_ = 0;
      return;
    }
    place = std::clamp<int64_t>(place, 0, count - 1);
    row = std::clamp(row, 0, PAGE_ROWS - 1);
    int64_t top = std::clamp<int64_t>(place - row, 0, std::max<int64_t>(0, count - PAGE_ROWS));
    move_top(top);
    chosen_ = static_cast<int>(place - top_place_);
  }

  // A near top is reached by stepping from the one shown, a far one from
  // the landmarks.
  void move_top(int64_t top) {
    int64_t moved = 0;
    IndexEntry entry;
    if (have_top_ && std::abs(top - top_place_) <= LANDMARK_SPACING &&
        order_step(order(), top_entry_, top - top_place_, entry, moved)) {
      top_entry_ = entry;
      top_place_ += moved;
      return;
    }
    have_top_ = order_entry_at(order(), top, top_entry_);
    top_place_ = have_top_ ? top : 0;
  }

  void move_by(int64_t rows) {
    show_place(chosen_place() + rows, chosen_ + static_cast<int>(rows));
  }

  void page_by(int direction) {
    int64_t count = order().count;
    int64_t top = std::clamp<int64_t>(top_place_ + direction * PAGE_ROWS, 0,
                                      std::max<int64_t>(0, count - PAGE_ROWS));
    int64_t place = std::clamp<int64_t>(chosen_place() + direction * PAGE_ROWS, 0, count - 1);
    move_top(top);
    chosen_ = static_cast<int>(std::clamp<int64_t>(place - top_place_, 0, PAGE_ROWS - 1));
  }

  // ---- Between the two orders --------------------------------------------

  // The place in the order by issue date of the note at `place` of the
  // order by serial. The work copy holds the notes in serial order, but
  // for those whose record could not be read, so the copy of the note
  // lies at most that many records before its place.
  bool issue_place_of(const IndexEntry& entry, int64_t place, int64_t& issue_place) {
    NoteRecord note, copy;
    if (!read_note_record(serial_.data_file, entry.rec_pos, note)) return false;
    int64_t unread = serial_.count - issue_.count;
    for (int64_t at = std::min(place, issue_.count - 1); at >= std::max<int64_t>(0, place - unread);
         --at) {
      int32_t position = static_cast<int32_t>(at * NOTE_RECORD_SIZE);
      if (!read_note_record(issue_.data_file, position, copy) ||
          std::memcmp(&copy, &note, sizeof note) != 0)
        continue;
      IndexEntry sorted;
      make_sort_key(copy, sorted.key);
      sorted.rec_pos = position;
      issue_place = order_place_of(issue_, sorted);
      return issue_place >= 0;
    }
    return false;
  }

  // The register's entry of the note of `entry` in the order by issue date.
  bool serial_entry_of(const IndexEntry& entry, IndexEntry& serial_entry, int64_t& serial_place) {
    NoteRecord copy, note;
    if (!read_note_record(issue_.data_file, entry.rec_pos, copy)) return false;
    int64_t first = entry.rec_pos / NOTE_RECORD_SIZE;
    int64_t unread = serial_.count - issue_.count;
    for (int64_t at = first; at <= first + unread && at < serial_.count; ++at) {
      if (order_entry_at(serial_, at, serial_entry) &&
          read_note_record(serial_.data_file, serial_entry.rec_pos, note) &&
          std::memcmp(&copy, &note, sizeof note) == 0) {
        serial_place = at;
        return true;
      }
    }
    return false;
  }

  // The chosen note's entry in notes.idx, whichever order is shown.
  bool chosen_serial_entry(IndexEntry& entry) {
    if (chosen_ >= static_cast<int>(rows_.size())) return false;
    if (!by_issue_) {
      entry = rows_[static_cast<size_t>(chosen_)];
      return true;
    }
    int64_t place;
    return serial_entry_of(rows_[static_cast<size_t>(chosen_)], entry, place);
  }

  // Shows the note of `entry` at `place` in the order by serial, in the
  // order shown, on row `row`.
  void show_serial_entry(const IndexEntry& entry, int64_t place, int row) {
    if (by_issue_) {
      int64_t issue_place;
      if (!issue_place_of(entry, place, issue_place)) return;
      place = issue_place;
    }
    show_place(place, row);
  }

  void switch_order() {
    typed_.clear();
    IndexEntry chosen;
    bool known = chosen_serial_entry(chosen);
    int64_t serial_place = known ? order_place_of(serial_, chosen) : -1;
    if (!by_issue_ && !make_issue_order()) return;
    // The chosen note stays chosen, on the same row where it can.
    int row = chosen_;
    by_issue_ = !by_issue_;
    have_top_ = false;
    top_place_ = 0;
    chosen_ = 0;
    if (serial_place >= 0)
      show_serial_entry(chosen, serial_place, row);
    else
      show_place(0, 0);
    open_list_window();
  }

  // ---- The keys ------------------------------------------------------------

  // false for a key the list gives no meaning of its own.
  bool act_on_extended(ListKey key) {
    typed_.clear();
    switch (key) {
      case ListKey::UP:
        move_by(-1);
        return true;
      case ListKey::DOWN:
        move_by(1);
        return true;
      case ListKey::PAGE_UP:
        page_by(-1);
        return true;
      case ListKey::PAGE_DOWN:
        page_by(1);
        return true;
      case ListKey::HOME:
        show_place(0, 0);
        return true;
      case ListKey::END:
        show_place(order().count - 1, PAGE_ROWS - 1);
        return true;
      case ListKey::INSERT:
        update_chosen_note();
        return true;
      case ListKey::DELETE:
        delete_chosen_note();
        return true;
      case ListKey::OTHER:
        break;
    }
    return false;
  }

  // The first note from the typed text on in serial order, in the order
  // shown; past the last serial, the last note.
  void find_typed() {
    NoteRegister& reg = note_register();
    std::string wanted = typed_;
    cp437_to_upper_in_place(wanted.data());
    IndexEntry probe;
    std::memcpy(probe.key, wanted.c_str(), wanted.size() + 1);
    IndexEntry found;
    int64_t place = -1;
    if (index_seek(probe, reg.note_index) == 1 && index_next(found, reg.note_index) == 1) {
      find_result_ = std::strncmp(found.key, wanted.c_str(), wanted.size()) == 0
                         ? ""
                         : "  no serial begins so; the next one is shown";
      place = order_place_of(serial_, found);
    } else if (order_entry_at(serial_, serial_.count - 1, found)) {
      find_result_ = "  no serial from there on; the last one is shown";
      place = serial_.count - 1;
    } else {
      find_result_ = "  the register holds no notes";
    }
    if (place >= 0) show_serial_entry(found, place, 0);
  }

  void show_chosen_note() {
    if (chosen_ >= static_cast<int>(rows_.size())) return;
    // On the bare background, the keys' row too, as the report stands.
    close_list_window();
    clear_window();
    show_single_note_screen(rows_[static_cast<size_t>(chosen_)], month_, order().data_file);
    clear_window();
    open_list_window();
  }

  // The serial, face value and issue month of a note in a few words.
  static std::string note_words(const NoteRecord& record) {
    NoteTexts texts = note_texts_of(record);
    CalendarMonth issue;
    std::string words = std::string("$") + texts.face_value + " note";
    if (note_issue_month(texts, issue)) words += " of " + month_text(issue);
    return words;
  }

  void delete_chosen_note() {
    IndexEntry entry;
    NoteRecord note;
    if (!chosen_serial_entry(entry)) return;
    bool read = read_note_record(serial_.data_file, entry.rec_pos, note);
    std::string serial = read ? note_texts_of(note).serial : entry.key;
    set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
    open_dialog(8, 14, 8, 52, 32, " Delete a Note ");
    write_centered_in_window(2, ("Delete note " + serial + "?").c_str());
    if (read) write_centered_in_window(3, note_words(note).c_str());
    write_centered_in_window(5, "Y deletes it, any other key keeps it.");
    int key = to_upper(read_key());
    if (key == KEY_CODE_EXTENDED) read_key();
    close_window();
    if (key != 'Y') {
      message_ = "Note " + serial + " kept.";
      return;
    }
    // The index may refuse to lose the entry (a tree at its deepest); the
    // note is then still there and the user is told so.
    bool deleted = register_delete(entry) == NoteChange::MADE;
    message_ = "Note " + serial + (deleted ? " deleted." : " not deleted!");
    if (!deleted) return;
    // The note after it takes its place; after the last, the one before.
    int64_t place = chosen_place();
    int row = chosen_;
    read_changed_register();
    show_place(place, row);
  }

  // After a change: the register read afresh, and the order by issue date
  // made again if it is shown (the order by serial if it cannot be).
  void read_changed_register() {
    read_register();
    have_top_ = false;
    if (by_issue_ && !make_issue_order()) {
      by_issue_ = false;
      open_list_window();
    }
  }

  void update_chosen_note() {
    IndexEntry entry;
    if (!chosen_serial_entry(entry)) return;
    NoteRegister& reg = note_register();
    int64_t length_before = file_io().file_length(reg.note_file);
    show_note_for_update(entry);
    // An update that was made appended the changed note to notes.dat.
    bool updated = file_io().file_length(reg.note_file) != length_before;
    int row = chosen_;
    if (updated) {
      read_changed_register();
      // The changed note is the first of its serial: the index puts a new
      // key in front of equal ones.
      IndexEntry changed;
      if (index_seek(entry, reg.note_index) == 1 && index_next(changed, reg.note_index) == 1) {
        int64_t place = order_place_of(serial_, changed);
        if (place >= 0) show_serial_entry(changed, place, row);
      }
      message_ = std::string("Note ") + entry.key + " updated.";
    } else {
      message_ = std::string("Note ") + entry.key + " not changed.";
    }
    open_list_window();
  }

  // ---- Drawing -------------------------------------------------------------

  void close_list_window() {
    if (window_open_) close_window();
    window_open_ = false;
  }

  // Opens the window afresh, for a new title or to mend what a dialog
  // wrote outside its own window.
  void open_list_window() {
    close_list_window();
    set_window_options(WO_SHADOW_RIGHT | WO_HIDE_CURSOR);
    std::string title =
        std::string(by_issue_ ? " All Notes by Issue Date" : " All Notes by Serial") +
        ", Valued in " + month_text(month_) + " ";
    open_dialog(LIST_WINDOW, title.c_str());
    window_open_ = true;
  }

  void write_row(int row, uint16_t attr, const std::string& text) {
    WindowPlace place = current_window_place();
    write_text_at(place.in_top + row - 1, place.in_left, attr, text.c_str());
  }

  void draw() {
    ListOrder& shown = order();
    if (shown.count > 0 && !have_top_) show_place(0, 0);
    write_row(HEADINGS_ROW, ATTR_YELLOW_ON_BLUE, list_headings());
    rows_.clear();
    if (have_top_) order_read(shown, top_entry_, PAGE_ROWS, rows_);
    chosen_ = std::min(chosen_, std::max(0, static_cast<int>(rows_.size()) - 1));
    NoteRecord record;
    std::string standing;
    for (int i = 0; i < PAGE_ROWS; ++i) {
      std::string text = list_line("");
      bool chosen = i == chosen_ && i < static_cast<int>(rows_.size());
      if (i < static_cast<int>(rows_.size())) {
        const IndexEntry& entry = rows_[static_cast<size_t>(i)];
        int64_t number = top_place_ + i + 1;
        if (read_note_record(shown.data_file, entry.rec_pos, record)) {
          NoteTexts texts = note_texts_of(record);
          text = list_note_row(number, texts, month_);
          if (chosen) standing = list_standing_line(texts, month_);
        } else {
          text = list_missing_row(number, entry.key);
          if (chosen)
            standing = list_line(std::string(entry.key) + ": " + RECORD_MISSING_REASON + ".");
        }
      } else if (i == PAGE_ROWS / 2 - 1 && shown.count == 0) {
        text = list_line(std::string(26, ' ') + "The register holds no notes.");
      }
      write_row(FIRST_NOTE_ROW + i, chosen ? CHOSEN_ROW_ATTR : ATTR_WHITE_ON_BLUE, text);
    }
    // The rule meets the frame on both sides.
    WindowPlace place = current_window_place();
    std::string rule = RULE_LEFT + std::string(LIST_WIDTH, RULE) + RULE_RIGHT;
    write_text_at(place.in_top + RULE_ROW - 1, place.in_left - 1, ATTR_CYAN_ON_BLUE, rule.c_str());
    write_row(TOTALS_ROW, ATTR_WHITE_ON_BLUE, list_totals_line(totals_));
    write_row(COUNT_ROW, ATTR_WHITE_ON_BLUE, list_count_line(totals_));
    std::string status = !typed_.empty()     ? "Find serial: " + typed_ + find_result_
                         : !message_.empty() ? message_
                                             : standing;
    write_row(STATUS_ROW, ATTR_YELLOW_ON_BLUE, list_line(status));
    std::string keys = KEYS_TEXT;
    keys.resize(static_cast<size_t>(video_state().screen_cols), ' ');
    write_text_at(KEYS_ROW, 1, ATTR_BLACK_ON_GREY, keys.c_str());
  }

  CalendarMonth month_;
  RegisterTotals totals_;
  ListOrder serial_, issue_;
  bool by_issue_ = false;
  bool issue_ready_ = false;
  bool window_open_ = false;
  // The page: its top entry and place in the order shown, the row chosen,
  // and the entries of its rows as last drawn.
  bool have_top_ = false;
  IndexEntry top_entry_;
  int64_t top_place_ = 0;
  int chosen_ = 0;
  std::vector<IndexEntry> rows_;
  std::string typed_;        // the serial typed so far, as typed
  std::string find_result_;  // what the search of it found
  std::string message_;      // what the last action did, until the next key
};

}  // namespace

void notes_list() {
  CalendarMonth month;
  if (!choose_redemption_month(month)) return;
  NotesList(month).run();
}
