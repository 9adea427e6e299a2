// The real savnotes binary in tmux, working in a directory the test owns:
// the register can be laid out before the program starts, looked at after it
// ends or is killed, and the program started again on the same files, or a
// second copy beside a first.
//
// The pane runs a script kept in a bookkeeping directory of the session's
// own, so that the register directory holds nothing but what the program
// writes there: the script prints BEFORE, runs savnotes with its standard
// error in stderr.txt and its process id in savnotes.pid, writes
// "EXIT=<status>" to status.txt, prints AFTER and stays alive.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "pane_capture.h"
#include "tmux_session.h"

class RegisterSession {
 public:
  explicit RegisterSession(const std::string& register_dir);
  ~RegisterSession();
  RegisterSession(const RegisterSession&) = delete;
  RegisterSession& operator=(const RegisterSession&) = delete;

  // Empty when the session runs; otherwise what went wrong.
  const std::string& error() const { return error_; }

  // tmux key names, or text that is no key name (sent as its characters).
  void send_keys(const std::vector<std::string>& keys);
  PaneCapture capture();
  bool wait_for(const std::function<bool(const PaneCapture&)>& ready, PaneCapture* last,
                std::chrono::milliseconds deadline = std::chrono::seconds(15));
  // The program's "EXIT=<status>" line once it has ended, or empty.
  std::string wait_for_exit(std::chrono::milliseconds deadline = std::chrono::seconds(15));
  // Whether the program has ended (without waiting).
  bool ended() const { return run_dir_.exists("status.txt"); }
  // The program's process id once it has started, or 0.
  int savnotes_pid(std::chrono::milliseconds deadline = std::chrono::seconds(15));
  // What the program wrote on standard error (complete once it has ended).
  std::string stderr_text() const { return run_dir_.read("stderr.txt"); }

 private:
  ProcessResult tmux(std::vector<std::string> args);

  TempDir run_dir_;
  std::string socket_;
  std::string error_;
};

// What a run of the program on a terminal of the test's own wrote: every
// byte it sent to the terminal, its standard error and its exit status. The
// program runs in `dir` with TERM=tmux-256color and a UTF-8 locale; a run
// still going at the deadline is killed (status 128 + 9).
struct TerminalRun {
  int status = -1;
  std::string terminal_output;
  std::string err;
};
TerminalRun run_on_own_terminal(const std::string& dir,
                                std::chrono::milliseconds deadline = std::chrono::seconds(15));
