// The printer of the terminal platform: printer.txt in the current
// directory, opened for appending at the first byte and kept open. Each job
// remembers the file's length at its first byte, so that a job that failed
// part way can be cut off again, leaving the whole reports before it.
//
// Files the printer must never write into (the register's, which the
// program names to it at start) are compared with the file opened, by
// device and inode, at each job's first byte: a printer.txt that is a link
// to one of them, or a second name of one, fails the job before a byte is
// written, as a printer.txt that cannot be opened does.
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
#include <utility>
#include <vector>

class PrinterFile {
 public:
  explicit PrinterFile(const char* name) : name_(name) {}
  ~PrinterFile() { close(); }
  PrinterFile(const PrinterFile&) = delete;
  PrinterFile& operator=(const PrinterFile&) = delete;

  // The names of the files no job may write into; any of them may be
  // missing, now or later.
  void set_files_never_printed(std::vector<std::string> names) {
    never_printed_ = std::move(names);
  }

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
  // The job's last byte is given: the job is whole from here on, and an
  // end of the program no longer cuts it.
  void end_job();
  // A job begun and not ended is cut back to the file's length before it,
  // what is gathered dropped: the program calls it on its way out, which
  // part way through a report (a signal, a fatal failure) must not leave
  // part of a report in the file. A job that never reached the file leaves
  // nothing to cut.
  void cut_unfinished_job();
  void close();
  // The file's full path, from the current directory; its name alone when
  // that cannot be learnt.
  std::string place() const;

 private:
  static constexpr size_t WRITE_PIECE = 64 * 1024;
  bool open_for_job();
  bool still_named() const;  // the open file is the one the name leads to
  // The name among never_printed_ of the open file, or nullptr.
  const std::string* file_never_printed() const;

  std::string name_;
  int fd_ = -1;
  int64_t job_start_ = -1;  // the file's length at the job's first byte; -1: not reached
  bool job_open_ = false;   // begun and not yet ended
  std::string failure_;
  std::string gathered_;  // bytes of the job not yet written
  std::vector<std::string> never_printed_;
};
