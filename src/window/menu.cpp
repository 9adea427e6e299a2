// Menu lines and the choice a key picks, from a menu's one table.
#include "window/menu.h"

#include "console/console.h"
#include "window/window_text.h"

std::string menu_key_name(int key) {
  // Other keys are narrowed to a single char, so 'E' gives "E".
  return key == KEY_CODE_ESCAPE ? "ESC" : std::string(1, static_cast<char>(key));
}

// The gap must not be negative: as a size_t it would become a huge length and the string
// constructor would throw.
std::string menu_choice_text(const MenuChoice& choice, int gap) {
  return menu_key_name(choice.key) + std::string(static_cast<size_t>(gap), ' ') + "(" +
         choice.words + ")";
}

void write_menu_column(std::span<const MenuChoice> menu, int first_row, int col, int gap) {
  int row = first_row;
  for (const MenuChoice& choice : menu) {
    write_in_window(row, col, menu_choice_text(choice, gap).c_str());
    // Three choices from row 2 land on rows 2, 4 and 6.
    row += 2;
  }
}

// The match is exact, so 'e' does not find 'E', and the first of duplicate keys wins. The result
// points into the caller's table and lives only as long as it does.
const MenuChoice* find_menu_choice(std::span<const MenuChoice> menu, int key) {
  for (const MenuChoice& choice : menu)
    if (choice.key == key) return &choice;
  return nullptr;
}
