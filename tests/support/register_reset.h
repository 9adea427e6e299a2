// A register in memory for tests that run the dialogs or the whole program:
// installs an in-memory file system as the file seam and forgets the
// register and the index module before and after, so that no test sees
// another's notes or open files.
#pragma once

#include "index/index.h"
#include "notes/register/full_disk.h"
#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "support/file_io_twins.h"
#include "support/index_screen_report.h"

// The register and the index as the full-screen program starts them: both
// forgotten, and the index's fatal report going through the console as the
// program's handler gives it.
inline void reset_register_modules() {
  note_register_reset();
  index_reset_module();
  index_set_fatal_handler(report_index_failure);
}

class InMemoryRegister {
 public:
  InMemoryRegister() {
    reset_register_modules();
    file_io_install(&files);
  }
  ~InMemoryRegister() {
    reset_register_modules();
    file_io_install(nullptr);
  }
  InMemoryRegister(const InMemoryRegister&) = delete;
  InMemoryRegister& operator=(const InMemoryRegister&) = delete;

  MemoryFileIo files;
};
