// The signals that end the program from outside (SIGTERM, SIGHUP, SIGINT).
// Their handler only notes the signal; the backend's key wait sees the note,
// lets the program clean up and give the terminal back, and then ends the
// process by the same signal with its default action.
#pragma once

// Installs the handler for the three signals; interrupted system calls are
// not restarted, so a wait returns and the note is seen at once.
void install_exit_signal_handlers();
// The signal noted and not yet acted on, or 0.
int pending_exit_signal();
// Ends the process as `signal` does by default.
[[noreturn]] void die_by_signal(int signal);
