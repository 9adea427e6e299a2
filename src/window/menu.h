// A menu: the choices a window offers, each the key that picks it, the
// words the window shows for it and what it does. The window's lines and
// the answer to a key are both made from one table, so that a line cannot
// name a key the menu does not answer to, nor the other way round.
#pragma once

#include <span>
#include <string>

struct MenuChoice {
  int key;            // an upper-case letter, or KEY_CODE_ESCAPE
  const char* words;  // shown in brackets after the key's name
  void (*action)();   // nullptr: the choice leaves the menu
};

// "E", or "ESC" for the ESC key.
std::string menu_key_name(int key);
// The key's name, `gap` blanks and the words in brackets:
// "E  (Enter Note Information)".
std::string menu_choice_text(const MenuChoice& choice, int gap);
// The choices one under another, every other row from `first_row`, at
// interior column `col`, each with `gap` blanks after its key's name.
void write_menu_column(std::span<const MenuChoice> menu, int first_row, int col, int gap);
// The choice that answers to `key`; nullptr when none does.
const MenuChoice* find_menu_choice(std::span<const MenuChoice> menu, int key);
