// The printer of the terminal platform: printer.txt in the current
// directory, opened for appending at the first byte and kept open. Each job
// remembers the file's length at its first byte, so that a job that failed
// part way can be cut off again, leaving the whole reports before it.
//
// Bytes are gathered and written in pieces of up to WRITE_PIECE bytes, so
// that a report costs a few system calls rather than one per line. What is
// gathered goes to the file when a piece is full, on flush, before a
// failure is told and on close; a write that fails there fails the job as
// a write straight to the file would have.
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
  // Writes out what is gathered; the program calls it before it waits for
  // a key, so that the file holds every byte printed so far.
  void flush();
  // Why the job failed, naming the file and the system's reason; "" if not.
  // What is gathered is written out first, so that its failure is told.
  const std::string& failure() {
    flush();
    return failure_;
  }
  // Cuts the file back to its length before the job; true when it holds
  // just what it held then (also when the job never reached it).
  bool cancel_job();
  void close();
  // The file's full path, from the current directory; its name alone when
  // that cannot be learnt.
  std::string place() const;

 private:
  static constexpr size_t WRITE_PIECE = 64 * 1024;
  bool open_for_job();
  bool still_named() const;  // the open file is the one the name leads to

  std::string name_;
  int fd_ = -1;
  int64_t job_start_ = -1;  // the file's length at the job's first byte; -1: not reached
  std::string failure_;
  std::string gathered_;  // bytes of the job not yet written
};
