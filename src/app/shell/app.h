// The application shell: start-up, the main menu loop and the orderly exit.
#pragma once

#include "window/attributes.h"
#include "window/dialog.h"
#include "window/window.h"

// The main menu window, opened afresh on every pass of the menu.
constexpr WindowSpec MAIN_MENU_WINDOW = dialog_window(5, 14, 11, 53, 2);

// Start-up in order, then the main menu; never returns.
[[noreturn]] void run_program();
// Loops over the main menu until ESC, which ends the process.
[[noreturn]] void run_main_menu();
// Opens the main menu window with its title and lines, the cursor just right
// of the last line; the caller reads the key and closes it.
void open_main_menu();
// Closes what the program holds open, without ending the process; shared by
// the normal exit and a run ended from outside.
void close_program_files();
// Closes the program's files and ends the process with status 0.
[[noreturn]] void shut_down();

void show_title_screen();
void show_introduction();
