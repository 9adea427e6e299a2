// The application shell: start-up, the main menu loop and the orderly exit.
#pragma once

// Start-up in order, then the main menu; never returns.
[[noreturn]] void run_program();
// Loops over the main menu until ESC, which ends the process.
[[noreturn]] void run_main_menu();
// Closes what the program holds open, without ending the process; shared by
// the normal exit and a run ended from outside.
void close_program_files();
// Closes the program's files and ends the process with status 0.
[[noreturn]] void shut_down();

void show_title_screen();
void show_introduction();
