// Whole processes for the benchmarks that time a program from its start to
// its end: a helper forked while the benchmark is still small starts each
// run, so that a child's peak memory is its own (the kernel counts in it
// what the process it was forked from held). For each run the helper
// reports the time from fork to exit, the peak resident memory, the bytes
// and calls of the child's reads (read, pread and the like, from
// /proc/<pid>/io, taken after the child ends and before it is reaped), its
// page faults (minor and major: pages of maps and of memory first touched),
// and, in a run that asks for it, every system call the child made
// (bench/syscall_counter.h, counting the children of the helper).
#pragma once

#include <fcntl.h>
#include <sys/resource.h>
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
    auto begin = std::chrono::steady_clock::now();
    pid_t child = fork();
    if (child < 0) std::abort();
    if (child == 0) {
      int out = open(parts[1].c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int null = open("/dev/null", O_WRONLY);
      if (out < 0 || null < 0 || dup2(out, 1) < 0 || dup2(null, 2) < 0) _exit(127);
      if (chdir(parts[0].c_str()) != 0) _exit(127);
      std::vector<char*> argv;
      for (size_t i = 2; i < parts.size(); ++i) argv.push_back(const_cast<char*>(parts[i].c_str()));
      argv.push_back(nullptr);
      execv(argv[0], argv.data());
      _exit(127);
    }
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
    return result;
  }

  pid_t pid_ = -1;
  int to_helper_ = -1;
  int from_helper_ = -1;
};
