// Signal handling for the terminal backend.
#include "platform/terminal_signals.h"

#include <signal.h>
#include <unistd.h>

namespace {

volatile sig_atomic_t noted_signal = 0;
volatile sig_atomic_t noted_continue = 0;

// The signals whose default action ends the process, apart from the real-time
// ones and those that cannot be caught.
constexpr int EXIT_SIGNALS[] = {
    SIGTERM, SIGHUP,  SIGINT,  SIGQUIT,   SIGUSR1, SIGUSR2, SIGALRM,   SIGPIPE,
    SIGABRT, SIGXCPU, SIGXFSZ, SIGVTALRM, SIGPROF, SIGPOLL, SIGSTKFLT, SIGPWR,
};
constexpr int FAULT_SIGNALS[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGTRAP, SIGSYS};

struct sigaction fault_previous[NSIG];

bool is_fault(int signal) {
  for (int fault : FAULT_SIGNALS) {
    if (fault == signal) return true;
  }
  return false;
}

extern "C" void note_signal(int signal, siginfo_t* info, void*) {
  if (signal == SIGCONT) {
    noted_continue = 1;
    return;
  }
  if (is_fault(signal) && info != nullptr && info->si_code > 0) {
    // Raised by the processor: the faulting instruction runs again once this
    // returns, and then meets the handler that was there before.
    sigaction(signal, &fault_previous[signal], nullptr);
    return;
  }
  if (noted_signal == 0) noted_signal = signal;
}

void catch_signal(int signal) {
  struct sigaction action = {};
  action.sa_sigaction = note_signal;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(signal, &action, nullptr);
}

}  // namespace

void install_exit_signal_handlers() {
  for (int signal : EXIT_SIGNALS) catch_signal(signal);
  for (int signal = SIGRTMIN; signal <= SIGRTMAX; ++signal) catch_signal(signal);
  catch_signal(SIGCONT);
  for (int signal : FAULT_SIGNALS) {
    // A handler already there (a sanitizer's report of a crash) is left alone.
    sigaction(signal, nullptr, &fault_previous[signal]);
    if (fault_previous[signal].sa_handler == SIG_DFL) catch_signal(signal);
  }
}

int pending_exit_signal() { return noted_signal; }

bool take_continue_note() {
  if (noted_continue == 0) return false;
  noted_continue = 0;
  return true;
}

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
