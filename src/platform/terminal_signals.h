// The signals that end the program from outside (every signal whose default
// action ends the process: SIGTERM, SIGHUP, SIGINT, SIGQUIT, SIGUSR1, SIGPIPE,
// SIGALRM, the real-time signals, ...) and SIGCONT. Their handler only notes
// the signal; the backend's key wait sees the note, lets the program clean
// up and give the terminal back, and then ends the process by the same
// signal with its default action (SIGQUIT thus still dumps core). After
// SIGCONT it puts the terminal back in the program's modes.
//
// A processor fault (SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS) that
// the program itself caused cannot be returned from, so it is left to the
// handler that was there before (a sanitizer's) or the default action; the
// same signal sent from outside is noted like the others.
#pragma once

// Installs the handler; interrupted system calls are not restarted, so a
// wait returns and the note is seen at once.
void install_exit_signal_handlers();
// The signal noted and not yet acted on, or 0.
int pending_exit_signal();
// Whether SIGCONT came since the last call.
bool take_continue_note();
// Ends the process as `signal` does by default.
[[noreturn]] void die_by_signal(int signal);
