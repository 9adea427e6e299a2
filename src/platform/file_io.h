// Files by handle: the one seam through which the program touches its files
// (the index files, the note data file and the sort data file). The program
// runs on the POSIX implementation; tests and the fuzzer install their own
// to fail, shorten or redirect any call.
#pragma once

#include <cstddef>
#include <cstdint>

class FileIo {
 public:
  virtual ~FileIo() = default;
  // Open an existing file / create or truncate one, for reading and writing.
  // Result: a handle above 0, or -1 on failure.
  virtual int open_file(const char* name) = 0;
  virtual int create_file(const char* name) = 0;
  // Positioned transfers; result: bytes transferred, -1 on failure.
  virtual long read_at(int handle, int64_t position, void* buffer, size_t n) = 0;
  virtual long write_at(int handle, int64_t position, const void* buffer, size_t n) = 0;
  // Current length in bytes, -1 on failure.
  virtual int64_t file_length(int handle) = 0;
  // Forces written data to stable storage; false on failure.
  virtual bool sync_file(int handle) = 0;
  // false on failure.
  virtual bool close_file(int handle) = 0;
};

// The seam in force; the POSIX one unless a test installed another.
FileIo& file_io();
// nullptr puts the POSIX implementation back.
void file_io_install(FileIo* io);
