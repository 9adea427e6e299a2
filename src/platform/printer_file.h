// The printer of the terminal platform: printer.txt in the current
// directory, opened for appending at the first byte and kept open. Each job
// remembers the file's length at its first byte, so that a job that failed
// part way can be cut off again, leaving the whole reports before it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

class PrinterFile {
 public:
  explicit PrinterFile(const char* name) : name_(name) {}
  ~PrinterFile() { close(); }
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  // Begins a job: an earlier job's failure is forgotten, and a printer that
  // could not be opened is tried again at the job's first byte.
  void start_job();
  void write(const char* bytes, size_t n);
  // Why the job failed, naming the file and the system's reason; "" if not.
  const std::string& failure() const { return failure_; }
  // Cuts the file back to its length before the job; true when it holds
  // just what it held then (also when the job never reached it).
  bool cancel_job();
  void close();

 private:
  bool open_for_job();

  std::string name_;
  int fd_ = -1;
  int64_t job_start_ = -1;  // the file's length at the job's first byte; -1: not reached
  std::string failure_;
};
