// The real savnotes binary in a real terminal: a tmux server of its own
// (private socket, no configuration file), one detached session whose pane
// runs the program, and the means to type keys, look at the pane and wait
// for it to show something. Also the other ways the tests run a program:
// with its output in pipes, or alone on a terminal of the test's own.
//
// The program works in a fresh temporary directory of the session's own, or
// in a directory the test gives it, so that a register can be laid out
// before the start, looked at after the program ends or is killed, and the
// program started again on the same files by a new session.
//
// The pane runs a small script kept in the session's own directory: it
// prints BEFORE, runs savnotes with its standard error in stderr.txt and its
// process id in savnotes.pid, then writes the terminal's settings to
// stty.txt and "EXIT=<status>" to status.txt, prints AFTER and stays alive,
// so the terminal can be looked at after the program has ended.
//
// Every wait goes through poll_until() and ends at E2E_DEADLINE at the
// latest. No wait is a length of time that a result depends on: a test
// waits for what it must see, and a screen counts as seen only once it
// stands still (see TmuxSession::wait_for). All these
// files stay in the session's own directory, so a directory the test gives
// holds nothing but what the program and the test put there.
#pragma once

#include <chrono>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "pane_capture.h"

// How long any wait of these tests may take before the test fails. Generous,
// for a loaded machine and a build with sanitizers, on which the program and
// tmux can run many times slower than usual; a passing test waits only as
// long as what it waits for takes.
constexpr std::chrono::seconds E2E_DEADLINE(30);

// Looks at `ready` until it holds, and again every `interval` (zero: as
// often as it can, for an instant that must be caught as soon as it comes);
// false once E2E_DEADLINE has passed without it.
bool poll_until(const std::function<bool()>& ready,
                std::chrono::milliseconds interval = std::chrono::milliseconds(10));

struct ProcessResult {
  int status = -1;  // exit status, or 128 + signal
  std::string out;
  std::string err;
};

// Runs a program (argv[0] a path) in `dir` with standard input from
// /dev/null and returns what it wrote. With `stdin_is_terminal`, standard
// input is a pseudo-terminal instead. With `deadline` (E2E_DEADLINE is the
// one to give), a run still going after it is killed (status 128 + 9).
ProcessResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                          bool stdin_is_terminal,
                          std::chrono::milliseconds deadline = std::chrono::milliseconds::max());

// A fresh, empty temporary directory, removed with its files at destruction.
class TempDir {
 public:
  TempDir();
  ~TempDir();
  TempDir(const TempDir&) = delete;
  TempDir& operator=(const TempDir&) = delete;
  const std::string& path() const { return path_; }
  std::string file(const std::string& name) const { return path_ + "/" + name; }
  // The file's contents; empty when it is missing.
  std::string read(const std::string& name) const;
  bool exists(const std::string& name) const;
  std::vector<std::string> entries() const;

 private:
  std::string path_;
};

struct SessionOptions {
  // The program's working directory; empty for the session's own.
  std::string directory;
  std::string term = "tmux-256color";  // TERM inside the pane
  int width = 80;
  int height = 25;
  // "NAME=value" settings for the program's environment (TERM among them).
  std::vector<std::string> environment;
  // Files (name, contents) put in the working directory before the program
  // starts.
  std::vector<std::pair<std::string, std::string>> files;
  // Runs before the program starts (to lay out a register, say); given the
  // working directory's path.
  std::function<void(const std::string&)> prepare;
};

// Default options but for the program's working directory.
inline SessionOptions in_directory(const std::string& directory) {
  SessionOptions options;
  options.directory = directory;
  return options;
}

class TmuxSession {
 public:
  explicit TmuxSession(const SessionOptions& options = SessionOptions());
  ~TmuxSession();
  TmuxSession(const TmuxSession&) = delete;
  TmuxSession& operator=(const TmuxSession&) = delete;

  // Empty when the session runs; otherwise what went wrong.
  const std::string& error() const { return error_; }
  // The session's own directory: the pane script's files, and the program's
  // working directory unless SessionOptions::directory named another.
  const TempDir& dir() const { return dir_; }

  // tmux key names ("i", "Enter", "Escape", "PPage", "F1", ...), or text that
  // is no key name, sent as its characters.
  void send_keys(const std::vector<std::string>& keys);
  PaneCapture capture();
  // A tmux format such as "#{cursor_flag}", expanded for the pane.
  std::string display(const std::string& format);
  void resize(int width, int height);

  // Captures the pane until `ready` holds for a screen that stands still;
  // false at the deadline. `last` gets the last capture either way.
  //
  // A screen stands still when the program sat in a wait the whole time
  // that tmux was asked for the screen twice (asleep for a key, a pause or
  // a lock, but not in a write; or stopped, or ended), wrote nothing
  // meanwhile, and both looks showed the same. Then the program has put all
  // of its screen on the terminal and tmux has taken all of it in, so no
  // part of a redraw is judged.
  bool wait_for(const std::function<bool(const PaneCapture&)>& ready, PaneCapture* last);
  // Waits for the program's end; its "EXIT=<status>" line, or empty.
  std::string wait_for_exit();
  // Whether the program has ended (without waiting).
  bool ended() const { return dir_.exists("status.txt"); }
  // The program's process id once it has started, or 0.
  int savnotes_pid();
  // Whether the program has read every byte typed so far: tmux has written
  // the keys of every send_keys() to the pane (it has by the time it answers
  // a later command) and none is left in the pane's input.
  bool keys_read();
  // What the program wrote on standard error (complete once it has ended).
  std::string stderr_text() const { return dir_.read("stderr.txt"); }

 private:
  ProcessResult tmux(std::vector<std::string> args);
  std::string capture_text();
  // The program at one moment, as the kernel shows it: "" while it is not
  // in a wait (or has not started), "ended" once it has ended, else what it
  // has written so far, which any write changes.
  std::string program_at_rest();
  int savnotes_pid_now() const;

  TempDir dir_;
  std::string socket_;
  std::string error_;
};

// The binary under test, from the build.
const char* savnotes_binary();
// Whether tmux is available; the tests skip without it.
bool tmux_available();

// What a run of the program on a terminal of the test's own wrote: every
// byte it sent to the terminal, its standard error and its exit status. The
// program runs in `dir` with TERM=tmux-256color and a UTF-8 locale; a run
// still going at E2E_DEADLINE is killed (status 128 + 9). With
// `stderr_closed` the program starts with no standard error at all.
struct TerminalRun {
  int status = -1;
  std::string terminal_output;
  std::string err;
};
TerminalRun run_on_own_terminal(const std::string& dir, bool stderr_closed = false);
