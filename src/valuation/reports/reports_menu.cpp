// The Reports menu: one note, all notes, or the list of all notes.
// "THINKING" goes up as soon as the choice is made, because the all-notes
// report first copies and sorts the whole register.
#include "valuation/reports/reports_menu.h"

#include "console/console.h"
#include "valuation/reports/all_notes_report.h"
#include "valuation/reports/notes_list.h"
#include "valuation/reports/report_dialogs.h"
#include "valuation/reports/single_note_report.h"
#include "valuation/reports/sort_files.h"
#include "window/screen.h"
#include "window/window_text.h"

namespace {

int ask_report_choice() {
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  open_dialog(5, 14, 12, 47, 32, " Reports ");
  write_in_window(2, 4, "A  (Calculate interest on single note)");
  write_in_window(4, 4, "B  (Calculate interest on all notes)");
  write_in_window(6, 4, "C  (List of all notes)");
  write_in_window(8, 4, "ESC  (Quit)");
  int key = to_upper(read_key_echo());
  close_window();
  return key;
}

}  // namespace

void reports_menu() {
  int key = ask_report_choice();
  write_text_at(12, 34, ATTR_BLINKING_RED_ON_GREY, "THINKING");
  switch (key) {
    case 'A':
      clear_window();
      single_note_report();
      clear_window();
      break;
    case 'B':
      build_sort_data_file();
      build_sort_index();
      all_notes_report();
      close_sort_index();
      clear_window();
      break;
    case 'C':
      clear_window();
      notes_list();
      clear_window();
      break;
    case KEY_CODE_ESCAPE:
    default:
      clear_window();
      break;
  }
}
