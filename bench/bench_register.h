// The register of the benchmark notes as the program keeps it, made in the
// current directory through the program's own code: the journaled layer
// over notes.idx, the notes appended and committed once.
#pragma once

#include <cstdlib>
#include <vector>

#include "notes/register/note_register.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"
#include "support/fake_platform.h"
#include "support/register_reset.h"

inline void build_register(const std::vector<NoteRecord>& notes) {
  FakePlatform platform;
  platform_install(&platform);
  JournaledFileIo files(posix_file_io(), {NOTE_INDEX_FILE});
  file_io_install(&files);
  reset_register_modules();
  open_note_files();
  for (const NoteRecord& note : notes)
    if (register_append_uncommitted(note) != NoteChange::MADE) std::abort();
  close_note_files();
  reset_register_modules();
  file_io_install(nullptr);
  platform_install(nullptr);
}
