// Whole processes for the benchmarks that time a program from its start to
// its end: a helper forked while the benchmark is still small starts each
// run, so that a child's peak memory is its own (the kernel counts in it
// what the process it was forked from held). For each run the helper
// reports the time from fork to exit, the peak resident memory, the bytes
// and calls of the child's reads (read, pread and the like, from
// /proc/<pid>/io, taken after the child ends and before it is reaped), its
// page faults (minor and major: pages of maps and of memory first touched),
// its syncs (fsync, fdatasync and sync_file_range, counted by the kernel's
// tracepoints for the child alone where tracefs is mounted and the process
// may open them), and, in a run that asks for it, every system call the
// child made (bench/syscall_counter.h, counting the children of the
// helper). A child's standard input is /dev/null.
#pragma once

#include <fcntl.h>
#include <linux/perf_event.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

#include "syscall_counter.h"

struct ChildRun {
  double seconds = 0;
  long peak_kib = 0;
  long long read_bytes = 0;
  long long read_calls = 0;
  long long faults = 0;
  long syscalls = -1;  // -1: not counted
  long syncs = -1;     // -1: cannot be counted here
  int status = -1;     // the exit status; 128 + the signal for one that ended by a signal
};

class ChildLauncher {
 public:
  void start() {
    int requests[2], answers[2];
    if (pipe(requests) != 0 || pipe(answers) != 0) std::abort();
    pid_ = fork();
    if (pid_ < 0) std::abort();
    if (pid_ == 0) {
      close(requests[1]);
      close(answers[0]);
      serve(requests[0], answers[1]);
      _exit(0);
    }
    close(requests[0]);
    close(answers[1]);
    to_helper_ = requests[1];
    from_helper_ = answers[0];
  }

  // Runs `argv` in `dir` with its standard output into `output` (a path)
  // and its standard error to /dev/null.
  ChildRun run(const std::vector<std::string>& argv, const std::string& dir,
               const std::string& output, bool count_syscalls) {
    std::string request;
    request += count_syscalls ? '1' : '0';
    for (const std::string& part : std::vector<std::string>{dir, output}) request += part + '\0';
    for (const std::string& arg : argv) request += arg + '\0';
    uint32_t size = static_cast<uint32_t>(request.size());
    if (write(to_helper_, &size, sizeof size) != sizeof size ||
        write(to_helper_, request.data(), size) != static_cast<ssize_t>(size))
      std::abort();
    ChildRun result;
    if (read(from_helper_, &result, sizeof result) != static_cast<ssize_t>(sizeof result))
      std::abort();
    return result;
  }

  void stop() {
    close(to_helper_);
    close(from_helper_);
    waitpid(pid_, nullptr, 0);
  }

 private:
  static bool read_all(int fd, void* buffer, size_t n) {
    char* at = static_cast<char*>(buffer);
    while (n > 0) {
      ssize_t got = read(fd, at, n);
      if (got <= 0) return false;
      at += got;
      n -= static_cast<size_t>(got);
    }
    return true;
  }

  static void serve(int requests, int answers) {
    for (;;) {
      uint32_t size = 0;
      if (!read_all(requests, &size, sizeof size)) return;
      std::string request(size, '\0');
      if (!read_all(requests, request.data(), size)) return;
      bool count = request[0] == '1';
      std::vector<std::string> parts;
      size_t at = 1;
      while (at < request.size()) {
        size_t end = request.find('\0', at);
        parts.push_back(request.substr(at, end - at));
        at = end + 1;
      }
      ChildRun result = launch(parts, count);
      if (write(answers, &result, sizeof result) != static_cast<ssize_t>(sizeof result)) return;
    }
  }

  // parts: the directory, the output, then the arguments.
  static ChildRun launch(const std::vector<std::string>& parts, bool count) {
    SyscallCounter calls(count, true);
    long calls_before = calls.now();
    // The child waits for a byte until its sync counters are armed; they
    // count from its exec on.
    int go[2];
    if (pipe(go) != 0) std::abort();
    auto begin = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      close(go[1]);
      char byte;
      if (read(go[0], &byte, 1) != 1) _exit(127);
      int out = open(parts[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_RDWR);
      if (out < 0 || null < 0 || dup2(null, 0) < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0)
        _exit(127);
      if (chdir(parts[0].c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (size_t i = 2; i < parts.size(); ++i) argv.push_back(const_cast<char*>(parts[i].c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
    close(go[0]);
    std::vector<int> sync_counters;
    for (const char* call : {"fsync", "fdatasync", "sync_file_range"}) {
      int counter = open_call_counter(child, call);
      if (counter >= 0) sync_counters.push_back(counter);
    }
    if (write(go[1], "g", 1) != 1) std::abort();
    close(go[1]);
    ChildRun result;
    siginfo_t info = {};
    if (waitid(P_PID, child, &info, WEXITED | WNOWAIT) != 0) std::abort();
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    std::ifstream io("/proc/" + std::to_string(child) + "/io");
    std::string name;
    long long value = 0;
    while (io >> name >> value) {
      if (name == "rchar:") result.read_bytes = value;
      if (name == "syscr:") result.read_calls = value;
    }
    int status = 0;
    struct rusage usage = {};
    if (wait4(child, &status, 0, &usage) != child) std::abort();
    if (count) result.syscalls = calls.between(calls_before, calls.now());
    result.peak_kib = usage.ru_maxrss;
    result.faults = usage.ru_minflt + usage.ru_majflt;
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    if (sync_counters.size() == 3) {
      result.syncs = 0;
      for (int counter : sync_counters) {
        uint64_t value = 0;
        if (read(counter, &value, sizeof value) == sizeof value)
          result.syncs += static_cast<long>(value);
      }
    }
    for (int counter : sync_counters) close(counter);
    return result;
  }

  // The kernel's count of one system call's entries by `child`, armed
  // before its exec and enabled by it; -1 where it cannot be opened.
  static int open_call_counter(pid_t child, const char* call) {
    std::ifstream id_file(std::string("/sys/kernel/tracing/events/syscalls/sys_enter_") + call +
                          "/id");
    long id = -1;
    if (!(id_file >> id)) return -1;
    perf_event_attr attr{};
    attr.type = PERF_TYPE_TRACEPOINT;
    attr.size = sizeof attr;
    attr.config = static_cast<uint64_t>(id);
    attr.disabled = 1;
    attr.enable_on_exec = 1;
    attr.inherit = 1;
    return static_cast<int>(
        syscall(SYS_perf_event_open, &attr, child, -1, -1, PERF_FLAG_FD_CLOEXEC));
  }

  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};
