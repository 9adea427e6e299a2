// Signal handling for the terminal backend.
#include "platform/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t noted_signal = 0;

extern "C" void note_signal(int signal) { noted_signal = signal; }

constexpr int EXIT_SIGNALS[] = {SIGTERM, SIGHUP, SIGINT};

}  // namespace

void install_exit_signal_handlers() {
  struct sigaction action = {};
  action.sa_handler = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = 0;
  for (int signal : EXIT_SIGNALS) sigaction(signal, &action, nullptr);
}

int pending_exit_signal() { return noted_signal; }

void die_by_signal(int signal) {
  struct sigaction action = {};
  action.sa_handler = SIG_DFL;
  sigemptyset(&action.sa_mask);
  sigaction(signal, &action, nullptr);
  sigset_t set;
  sigemptyset(&set);
  sigaddset(&set, signal);
  sigprocmask(SIG_UNBLOCK, &set, nullptr);
  raise(signal);
  _exit(128 + signal);  // only if the signal was somehow not deadly
}
