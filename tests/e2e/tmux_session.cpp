// Running tmux and the program under test. Programs are started with
// posix_spawn and an argument vector, so no shell quoting is involved, and
// their output is read through pipes (or a terminal) until they end.
#include "tmux_session.h"

#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pty.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

// Runs child processes to their end, collecting output and exit status, and builds on that to
// drive the tested program inside a private tmux server. A session's constructor writes a script
// and the input files, then starts the server; from there on every exchange with tmux is one short
// client process started through run_program. The script in the pane leaves the program's pid, its
// stderr and its exit status as files in the session's temporary directory, and the waiting
// methods poll those files, /proc and the captured screen. The session's destructor stops the
// server in its body, before the temporary directory member is destroyed.
extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// The script the pane runs; $1 is the binary, $2 the directory for the
// script's own files.
constexpr const char* PANE_SCRIPT =
    "printf 'BEFORE\\n'\n"
    "sh -c 'echo $$ > \"$1/savnotes.pid\"; exec \"$0\"' \"$1\" \"$2\" 2> \"$2/stderr.txt\"\n"
    "status=$?\n"
    "stty -a > \"$2/stty.txt\" 2>&1\n"
    "echo \"EXIT=$status\" > \"$2/status.tmp\" && mv \"$2/status.tmp\" \"$2/status.txt\"\n"
    "printf 'AFTER\\n'\n"
    "exec sleep 100000\n";

// Joined with the process id to form a socket name, so sessions in one process or in several
// running side by side do not share a server. Atomic, so that threads creating sessions together
// still draw different numbers.
std::atomic<int> session_counter{0};

// Follows the shell's convention: exit code 3 gives 3, and death by SIGKILL (9) gives 137. A
// program that itself exits with 137 looks the same as a killed one.
int decode_wait_status(int status) {
  if (WIFEXITED(status)) return WEXITSTATUS(status);
  if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
  return -1;
}

// Reads both streams to their end, so that neither can fill up and stall: a
// pipe ends when the program exits, a terminal with EIO once its last user
// has closed it. `pid` is killed if they are still open at `until`.
void drain(int first_fd, int second_fd, std::string* first, std::string* second, pid_t pid,
           Clock::time_point until) {
  pollfd fds[2] = {{first_fd, POLLIN, 0}, {second_fd, POLLIN, 0}};
  std::string* sinks[2] = {first, second};
  int open = 2;
  bool killed = false;
  while (open > 0) {
    // Killing does not leave the loop: what the program had already written is still read until
    // both streams end.
    if (!killed && Clock::now() >= until) {
      kill(pid, SIGKILL);
      killed = true;
    }
    // The 50 ms limit makes the loop come round to the deadline check even when neither stream has
    // anything to say.
    if (poll(fds, 2, 50) < 0) {
      if (errno == EINTR) continue;
      break;
    }
    for (int i = 0; i < 2; ++i) {
      // Tests for any event, not just POLLIN, because the end of a stream may be reported as
      // POLLHUP or POLLERR alone; the read below then tells data from end.
      if (fds[i].fd < 0 || fds[i].revents == 0) continue;
      char buffer[4096];
      ssize_t n = read(fds[i].fd, buffer, sizeof buffer);
      if (n > 0) {
        sinks[i]->append(buffer, static_cast<size_t>(n));
      } else if (n == 0 || errno != EINTR) {
        close(fds[i].fd);
        // poll skips negative descriptors, so the finished stream stays quiet while the other is
        // read, and the closing loop below passes over it.
        fds[i].fd = -1;
        --open;
      }
    }
  }
  // Finds something to close only after poll has failed. Both descriptors belong to this function
  // from the call on, so callers must not close them again.
  for (pollfd& fd : fds) {
    if (fd.fd >= 0) close(fd.fd);
  }
}

// The whole of a file such as one under /proc, whose size is not known
// beforehand; empty when it cannot be read.
std::string read_whole_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The pointers lead into the caller's strings, which must outlive the result and stay unchanged
// while it is in use. The closing null is the end mark posix_spawn looks for.
std::vector<char*> c_argv(const std::vector<std::string>& argv) {
  std::vector<char*> out;
  for (const std::string& a : argv) out.push_back(const_cast<char*>(a.c_str()));
  out.push_back(nullptr);
  return out;
}

}  // namespace

// The condition is tested before the clock, so it runs at least once and a success found late
// still counts. The deadline does not interrupt a condition that is itself slow. An interval of
// zero just yields the processor between tries.
bool poll_until(const std::function<bool()>& ready, std::chrono::milliseconds interval) {
  auto until = Clock::now() + E2E_DEADLINE;
  for (;;) {
    if (ready()) return true;
    if (Clock::now() >= until) return false;
    if (interval.count() > 0)
      std::this_thread::sleep_for(interval);
    else
      std::this_thread::yield();
  }
}

const char* savnotes_binary() { return SAVNOTES_BINARY; }

// Tests only that a program was configured, not that it exists or can be run.
bool tmux_available() { return std::strlen(TMUX_PROGRAM) > 0; }

// argv must not be empty, and its first entry must be a path, since posix_spawn does not search
// PATH. When a pipe, the terminal or the spawn fails, the result comes back with its initial
// status and no output.
ProcessResult run_program(const std::vector<std::string>& argv, const std::string& dir,
                          bool stdin_is_terminal, std::chrono::milliseconds deadline) {
  ProcessResult result;
  int out_pipe[2], err_pipe[2];
  if (pipe(out_pipe) != 0 || pipe(err_pipe) != 0) return result;
  int input = -1;
  int pty_master = -1;
  if (stdin_is_terminal) {
    int pty_slave = -1;
    if (openpty(&pty_master, &pty_slave, nullptr, nullptr, nullptr) != 0) return result;
    input = pty_slave;
  } else {
    input = open("/dev/null", O_RDONLY);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, input, 0);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], 1);
  posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  // The child drops its spare copies once 0 to 2 are in place; an extra write end would keep a
  // pipe open even after the program closed its own output. The test for fd > 2 spares the
  // standard streams and also skips pty_master when it is -1.
  for (int fd : {input, out_pipe[0], out_pipe[1], err_pipe[0], err_pipe[1], pty_master}) {
    if (fd > 2) posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  // The parent's copies of the write ends must go before drain, or the pipes would not reach their
  // end when the child exits.
  close(input);
  close(out_pipe[1]);
  close(err_pipe[1]);
  if (spawned == 0) {
    // The largest duration means no deadline. It is mapped to the largest time point because
    // adding it to the current time would overflow.
    Clock::time_point until = deadline == std::chrono::milliseconds::max()
                                  ? Clock::time_point::max()
                                  : Clock::now() + deadline;
    // Reading comes before waitpid: a child blocked on a full pipe would not exit, and the wait
    // would hang.
    drain(out_pipe[0], err_pipe[0], &result.out, &result.err, pid, until);
    int status = 0;
    waitpid(pid, &status, 0);
    result.status = decode_wait_status(status);
  } else {
    close(out_pipe[0]);
    close(err_pipe[0]);
  }
  // Held open until the child has ended, because closing the master hangs up the terminal that
  // serves as its input.
  if (pty_master >= 0) close(pty_master);
  return result;
}

// Input and output share a new terminal while stderr goes to a pipe of its own, so the two kinds
// of output can be told apart.
TerminalRun run_on_own_terminal(const std::string& dir, bool stderr_closed) {
  TerminalRun run;
  int master = -1, slave = -1;
  int err_pipe[2];
  if (openpty(&master, &slave, nullptr, nullptr, nullptr) != 0) return run;
  if (pipe(err_pipe) != 0) return run;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addchdir_np(&actions, dir.c_str());
  posix_spawn_file_actions_adddup2(&actions, slave, 0);
  posix_spawn_file_actions_adddup2(&actions, slave, 1);
  if (stderr_closed)
    posix_spawn_file_actions_addclose(&actions, 2);
  else
    posix_spawn_file_actions_adddup2(&actions, err_pipe[1], 2);
  for (int fd : {slave, master, err_pipe[0], err_pipe[1]}) {
    posix_spawn_file_actions_addclose(&actions, fd);
  }
  std::vector<std::string> env_strings = {"TERM=tmux-256color", "LANG=C.UTF-8"};
  // The inherited settings are left out so that the two above take effect: a second TERM entry
  // would be ambiguous, and LC_ALL or LC_CTYPE would override LANG.
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    if (entry.rfind("TERM=", 0) != 0 && entry.rfind("LANG=", 0) != 0 &&
        entry.rfind("LC_", 0) != 0) {
      env_strings.push_back(entry);
    }
  }
  std::vector<char*> env = c_argv(env_strings);
  const std::vector<std::string> argv = {savnotes_binary()};
  std::vector<char*> args = c_argv(argv);
  pid_t pid = 0;
  int spawned = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), env.data());
  posix_spawn_file_actions_destroy(&actions);
  // With the parent's slave closed, the child's exit removes the last user and the master reports
  // its end. Closing the pipe's write end does the same for stderr; if stderr_closed is set, that
  // stream ends at once and err stays empty.
  close(slave);
  close(err_pipe[1]);
  if (spawned != 0) {
    close(master);
    close(err_pipe[0]);
    return run;
  }
  drain(master, err_pipe[0], &run.terminal_output, &run.err, pid, Clock::now() + E2E_DEADLINE);
  int status = 0;
  waitpid(pid, &status, 0);
  run.status = decode_wait_status(status);
  return run;
}

// ---- TempDir ---------------------------------------------------------------

TempDir::TempDir() {
  const char* base = std::getenv("TMPDIR");
  std::string pattern =
      std::string(base != nullptr && *base ? base : "/tmp") + "/savnotes-e2e-XXXXXX";
  // mkdtemp replaces the X characters in place, so it needs a writable, null-terminated copy. If
  // it fails, path_ stays empty, which the session constructor checks.
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  if (mkdtemp(buffer.data()) != nullptr) path_ = buffer.data();
}

// Removes plain entries only: unlink does not remove a subdirectory, and rmdir then leaves the
// whole directory in place.
TempDir::~TempDir() {
  if (path_.empty()) return;
  for (const std::string& name : entries()) unlink(file(name).c_str());
  rmdir(path_.c_str());
}

// A file that is missing or unreadable gives an empty string, which the pid and status readers
// take as "not there yet".
std::string TempDir::read(const std::string& name) const {
  std::ifstream in(file(name), std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

bool TempDir::exists(const std::string& name) const {
  struct stat st;
  return stat(file(name).c_str(), &st) == 0;
}

// Names come in the order the directory yields them, unsorted; a directory that cannot be opened
// gives an empty list.
std::vector<std::string> TempDir::entries() const {
  std::vector<std::string> names;
  if (DIR* d = opendir(path_.c_str())) {
    while (dirent* e = readdir(d)) {
      if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
        names.emplace_back(e->d_name);
      }
    }
    closedir(d);
  }
  return names;
}

// ---- TmuxSession -------------------------------------------------------------

TmuxSession::TmuxSession(const SessionOptions& options) {
  if (dir_.path().empty()) {
    error_ = "no temporary directory";
    return;
  }
  // The program's files go to the caller's directory if one is given, while the script and its
  // status files stay in dir_.
  const std::string& work_dir = options.directory.empty() ? dir_.path() : options.directory;
  // Runs before the files are written, so an entry in options.files replaces a file of the same
  // name made here.
  if (options.prepare) options.prepare(work_dir);
  // Set only once a directory exists; the destructor takes an empty name to mean that no server
  // was started.
  socket_ = "savnotes-e2e-" + std::to_string(getpid()) + "-" + std::to_string(session_counter++);
  {
    std::ofstream script(dir_.file("run.sh"));
    script << PANE_SCRIPT;
  }
  for (const auto& [name, contents] : options.files) {
    std::ofstream file(work_dir + "/" + name, std::ios::binary);
    file << contents;
  }
  // The command and its settings are quoted for the shell that tmux runs it
  // with.
  std::string command = "env -u LC_ALL -u LC_CTYPE -u LC_MESSAGES LANG=C.UTF-8";
  // Each setting sits between single quotes, so neither it nor the paths below may contain a
  // single quote.
  for (const std::string& setting : options.environment) {
    command.append(" '").append(setting) += "'";
  }
  command.append(" sh '").append(dir_.file("run.sh"));
  command.append("' '").append(savnotes_binary());
  command.append("' '").append(dir_.path()) += "'";
  // The ";" arguments separate tmux commands within one client call. The options come before
  // new-session so that they already hold when the pane is created; default-terminal, for one,
  // sets TERM for the program started in it. An escape-time of 0 passes Escape on without waiting
  // to see whether a longer sequence follows.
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
                                options.term,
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
                                std::to_string(options.width),
                                "-y",
                                std::to_string(options.height),
                                "-c",
                                work_dir,
                                command});
  if (started.status != 0) error_ = "tmux did not start: " + started.err;
}

TmuxSession::~TmuxSession() {
  if (socket_.empty()) return;
  tmux({"kill-server"});
  // The server leaves its socket file behind; it is where tmux puts it for -L.
  const char* base = std::getenv("TMUX_TMPDIR");
  std::string socket_dir =
      std::string(base != nullptr && *base ? base : "/tmp") + "/tmux-" + std::to_string(getuid());
  unlink((socket_dir + "/" + socket_).c_str());
}

// The -L socket keeps the session apart from the user's own tmux server, and /dev/null as the
// configuration keeps personal settings out.
ProcessResult TmuxSession::tmux(std::vector<std::string> args) {
  std::vector<std::string> argv = {TMUX_PROGRAM, "-L", socket_, "-f", "/dev/null"};
  argv.insert(argv.end(), args.begin(), args.end());
  return run_program(argv, dir_.path(), false);
}

// tmux looks up names such as "Enter" or "C-c" as keys and types other arguments as text.
void TmuxSession::send_keys(const std::vector<std::string>& keys) {
  std::vector<std::string> args = {"send-keys", "-t", "main"};
  args.insert(args.end(), keys.begin(), keys.end());
  tmux(args);
}

// -e keeps colours and attributes as escape sequences and -N keeps trailing spaces, so two
// captures differ if either changes.
std::string TmuxSession::capture_text() {
  return tmux({"capture-pane", "-p", "-e", "-N", "-t", "main"}).out;
}

PaneCapture TmuxSession::capture() { return PaneCapture::parse(capture_text()); }

std::string TmuxSession::display(const std::string& format) {
  std::string out = tmux({"display-message", "-p", "-t", "main", format}).out;
  while (!out.empty() && (out.back() == '\n' || out.back() == '\r')) out.pop_back();
  return out;
}

void TmuxSession::resize(int width, int height) {
  tmux({"resize-window", "-t", "main", "-x", std::to_string(width), "-y", std::to_string(height)});
}

// Gives an empty string while the program is busy or not yet started, "ended" after it has
// finished, and otherwise its write counters. Two equal, non-empty answers therefore mean that
// nothing was written between them.
std::string TmuxSession::program_at_rest() {
  if (ended()) return "ended";
  int pid = savnotes_pid_now();
  if (pid <= 0) return "";
  const std::string proc = "/proc/" + std::to_string(pid) + "/";
  // "pid (comm) state ...": until the exec the process is the pane's shell.
  std::string stat = read_whole_file(proc + "stat");
  // The name may itself hold spaces or parentheses, so it is taken from the first "(" to the last
  // ")". In "42 (savnotes) S 1" these are at 3 and 12, and the state is at 14.
  size_t open = stat.find('(');
  size_t close = stat.rfind(')');
  if (open == std::string::npos || close == std::string::npos || close + 2 >= stat.size())
    return "";
  if (stat.substr(open + 1, close - open - 1) != "savnotes") return "";
  char state = stat[close + 2];
  if (state == 'S') {
    // Asleep, but not part way through a write to the terminal.
    long call = std::atol(read_whole_file(proc + "syscall").c_str());
    // The syscall file begins with the number of the call the process is blocked in. A blocked
    // write means that more output is on its way.
    if (call == SYS_write || call == SYS_writev) return "";
  } else if (state != 'T' && state != 't') {
    return "";
  }
  // Bytes written and writes made, both of which any write moves on.
  std::string written;
  std::istringstream io(read_whole_file(proc + "io"));
  for (std::string line; std::getline(io, line);) {
    if (line.rfind("wchar:", 0) == 0 || line.rfind("syscw:", 0) == 0) written += line + " ";
  }
  // Without readable counters the answer is empty, which wait_for treats as not at rest.
  return written.empty() ? "" : written;
}

bool TmuxSession::wait_for(const std::function<bool(const PaneCapture&)>& ready,
                           PaneCapture* last) {
  // The order matters: counters, screen, screen again, counters again. Equal counters show that
  // the program wrote nothing meanwhile, and equal screens guard against tmux still working
  // through earlier output. *last is refreshed on every try, so after a timeout it holds the
  // latest screen seen.
  return poll_until([&] {
    std::string before = program_at_rest();
    std::string first = capture_text();
    *last = PaneCapture::parse(first);
    if (before.empty() || !ready(*last)) return false;
    std::string second = capture_text();
    return second == first && program_at_rest() == before;
  });
}

// Returns text such as "EXIT=0", or an empty string on timeout. The script writes the status under
// another name and renames it, so a half-written status.txt is not seen.
std::string TmuxSession::wait_for_exit() {
  if (!poll_until([&] { return ended(); })) return "";
  std::string status = dir_.read("status.txt");
  while (!status.empty() && status.back() == '\n') status.pop_back();
  return status;
}

// The inner shell records its own pid and then execs the program, which keeps that pid. A missing
// or still empty file gives 0.
int TmuxSession::savnotes_pid_now() const { return std::atoi(dir_.read("savnotes.pid").c_str()); }

int TmuxSession::savnotes_pid() {
  int pid = 0;
  poll_until([&] { return (pid = savnotes_pid_now()) > 0; });
  return pid;
}

bool TmuxSession::keys_read() {
  // The answer to this command comes after tmux has written the keys sent
  // before it.
  std::string tty = display("#{pane_tty}");
  // Opened without becoming the controlling terminal and without blocking; nothing is read, so the
  // program's input stays untouched.
  int fd = open(tty.c_str(), O_RDONLY | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return false;
  int waiting = -1;
  // FIONREAD counts the input bytes still queued. Zero means the program has taken the keys, not
  // that it has finished acting on them.
  bool read_all = ioctl(fd, FIONREAD, &waiting) == 0 && waiting == 0;
  close(fd);
  return read_all;
}
