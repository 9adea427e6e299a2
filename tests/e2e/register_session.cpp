// tmux on a register directory: the same private server, pane size and
// locale as TmuxSession, with the pane's working directory given by the test
// and the script's own files kept apart from it.
#include "register_session.h"

#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdlib>
#include <fstream>
#include <thread>

// Runs the program under test in two ways: in a pane of a private tmux server whose screen can be
// captured, and directly on a fresh pseudo-terminal whose raw output is collected. The session's
// constructor writes a shell script and starts it in the pane; the script then reports through
// files in the bookkeeping directory, and the waiting methods poll the pane or those files until a
// deadline. The direct run reads both output streams to their end, then reaps the child for its
// status.
extern char** environ;

namespace {

// $1 is the binary, $2 the bookkeeping directory.
constexpr const char* PANE_SCRIPT =
    "printf 'BEFORE\\n'\n"
    "sh -c 'echo $$ > \"$1/savnotes.pid\"; exec \"$0\"' \"$1\" \"$2\" 2> \"$2/stderr.txt\"\n"
    "status=$?\n"
    "echo \"EXIT=$status\" > \"$2/status.tmp\" && mv \"$2/status.tmp\" \"$2/status.txt\"\n"
    "printf 'AFTER\\n'\n"
    "exec sleep 100000\n";

// Together with the process id this gives each session its own socket name, even when test
// processes run side by side.
std::atomic<int> session_counter{0};

}  // namespace

RegisterSession::RegisterSession(const std::string& register_dir) {
  // Returning before socket_ is set tells the destructor that there is no server to stop.
  if (run_dir_.path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  socket_ = "savnotes-reg-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++);
  {
    // The inner block closes the stream, so the whole script is on disk before the shell reads it.
    std::ofstream script(run_dir_.file("run.sh"));
    script << PANE_SCRIPT;
  }
  // LC_ALL and the LC_ variables take precedence over LANG, so they are removed for the UTF-8
  // locale to apply.
  std::string command = "env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=C.UTF-8 sh '" +
                        run_dir_.file("run.sh") + "' '" + savnotes_binary() + "' '" +
                        run_dir_.path() + "'";
  // Each lone ";" separates tmux commands within one call. The options come before new-session so
  // that the pane starts with them; escape-time 0 passes a lone Escape on without waiting for a
  // longer sequence.
  ProcessResult started = tmux({"start-server",
                                ";",
                                "set",
                                "-g",
                                "escape-time",
                                "0",
                                ";",
                                "set",
                                "-g",
                                "default-terminal",
                                "tmux-256color",
                                ";",
                                "set",
                                "-g",
                                "status",
                                "off",
                                ";",
                                "new-session",
                                "-d",
                                "-s",
                                "main",
                                "-x",
                                "80",
                                "-y",
                                "25",
                                "-c",
                                register_dir,
                                command});
  if (started.status != 0) error_ = "tmux did not start: " + started.err;
}

// The server must be stopped before its socket file is removed, since kill-server reaches it
// through that socket.
RegisterSession::~RegisterSession() {
  if (socket_.empty()) return;
  tmux({"kill-server"});
  // tmux keeps its sockets in a per-user directory, under /tmp unless TMUX_TMPDIR names another
  // base.
  const char* base = std::getenv("TMUX_TMPDIR");
  std::string socket_dir =
      std::string(base != nullptr && *base ? base : "/tmp") + "/tmux-" + std::to_string(getuid());
  unlink((socket_dir + "/" + socket_).c_str());
}

ProcessResult RegisterSession::tmux(std::vector<std::string> args) {
  // The named socket keeps the calls away from a developer's own server, and /dev/null as
  // configuration keeps personal settings out.
  std::vector<std::string> argv = {TMUX_PROGRAM, "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, run_dir_.path(), false);
}

void RegisterSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

PaneCapture RegisterSession::capture() {
  // -e keeps the colour and attribute sequences and -N the trailing spaces, which tmux would
  // otherwise drop.
  return PaneCapture::parse(tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}).out);
}

// Captures at least once, even with a zero deadline, and leaves the latest screen in last on
// failure too, so the caller can show it.
bool RegisterSession::wait_for(const std::function<bool(const PaneCapture&)>& ready,
                               PaneCapture* last, std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    *last = capture();
    if (ready(*last)) return true;
    if (std::chrono::steady_clock::now() >= until) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

std::string RegisterSession::wait_for_exit(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  // The script renames its finished status file to this name, so once the file exists its content
  // is complete. A timeout gives an empty string.
  while (!run_dir_.exists("status.txt")) {
    if (std::chrono::steady_clock::now() >= until) return "";
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  std::string status = run_dir_.read("status.txt");
  while (!status.empty() && status.back() == '\n') status.pop_back();
  return status;
}

// The inner shell writes its own process id and then execs the binary, which keeps that id, so a
// signal sent to it reaches the program itself.
int RegisterSession::savnotes_pid(std::chrono::milliseconds deadline) {
  auto until = std::chrono::steady_clock::now() + deadline;
  for (;;) {
    // A file with no text yet converts to 0 and is simply tried again.
    int pid = std::atoi(run_dir_.read("savnotes.pid").c_str());
    if (pid > 0) return pid;
    if (std::chrono::steady_clock::now() >= until) return 0;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

TerminalRun run_on_own_terminal(const std::string& dir, std::chrono::milliseconds deadline) {
  TerminalRun run;
  int master = -1, slave = -1;
  int err_pipe[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  if (pipe(err_pipe) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // File actions run in the child in the order added: the descriptors must be duplicated onto 0, 1
  // and 2 before the originals are closed.
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, slave, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {slave, master, err_pipe[0], err_pipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<std::string> env_strings = {"TERM=tmux-256color", "LANG=C.UTF-8"};
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TERM=", 0) != 0 && entry.rfind("LANG=", 0) != 0 &&
        entry.rfind("LC_", 0) != 0) {
      env_strings.push_back(entry);
    }
  }
  std::vector<char*> env;
  // These pointers refer into env_strings, which must not grow or go away until the spawn is done.
  for (std::string& e : env_strings) env.push_back(e.data());
  env.push_back(nullptr);
  std::string binary = savnotes_binary();
  char* argv[] = {binary.data(), nullptr};
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, argv[0], &actions, nullptr, argv, env.data());
  posix_spawn_file_actions_destroy(&actions);
  // While the parent held these ends open, the pipe would never report its end and the terminal
  // never EIO, so the loop below would not finish.
  close(slave);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(master);
    close(err_pipe[0]);
    return run;
  }
  // Both streams are read until they end: the pipe at the program's exit,
  // the terminal with EIO once its last user has closed it.
  auto until = std::chrono::steady_clock::now() + deadline;
  pollfd fds[2] = {{master, POLLIN, 0}, {err_pipe[0], POLLIN, 0}};
  std::string* sinks[2] = {&run.terminal_output, &run.err};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // The kill is sent once; the loop then goes on to collect what is still buffered until both
    // streams end.
    if (!killed && std::chrono::steady_clock::now() >= until) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // The 50 ms limit brings the loop back to the deadline check even when the program is silent.
    if (poll(fds, 2, 50) < 0 && errno != EINTR) break;
    for (int i = 0; i < 2; ++i) {
      // Any event leads to a read, because a hang-up may arrive without POLLIN and only the read
      // shows that the stream has ended.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips entries with a negative descriptor, so the other stream can be read on alone.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Finds something to close only when a poll error ended the loop early.
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  // Death by signal is reported the way shells do: SIGKILL, number 9, gives 137, which is also
  // what a run killed at the deadline returns.
  run.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  return run;
}
