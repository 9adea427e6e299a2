// A seam over another on which every read of notes.dat that takes in one
// given byte fails, as a bad block under one record would; every other read
// gives what the file holds.
#pragma once

#include <cstdint>
#include <cstring>

#include "notes/register/note_register.h"
#include "platform/file_io.h"

class FailingDataByte : public ForwardingFileIo {
 public:
  FailingDataByte(FileIo& inner, int64_t byte) : ForwardingFileIo(inner), byte_(byte) {}

  int open_read_only(const char* name) override {
    int handle = ForwardingFileIo::open_read_only(name);
    if (std::strcmp(name, NOTE_DATA_FILE) == 0) data_handle_ = handle;
    return handle;
  }
  long read_at(int handle, int64_t position, void* buffer, size_t n) override {
    if (handle == data_handle_ && position <= byte_ && byte_ < position + static_cast<int64_t>(n))
      return -1;
    return ForwardingFileIo::read_at(handle, position, buffer, n);
  }

 private:
  int64_t byte_;
  int data_handle_ = -1;
};
