// The journal a commit of a journaled file writes beside it: making one
// from the blocks a commit changes, judging one found beside the file, and
// copying a whole one into the file. Shared by the journaled layer, which
// writes and replays journals, and the replayed view, which only reads them.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"
#include "platform/journaled_file_io.h"

// Changes are held and journaled in blocks of this size, counted from the
// file's start; a node of the index above spans parts of three, so little
// more than the changed bytes is held and logged.
constexpr int64_t JOURNAL_BLOCK_SIZE = 512;

// Where the bytes of one region of a whole journal go in the file, and
// where they lie in the journal.
struct JournalRegion {
  int64_t position;
  int64_t length;
  int64_t offset;
};

// What a journal beside a file is, and for a whole one that belongs to the
// file, what it puts where.
struct JournalScan {
  JournalState state = JournalState::TORN;
  int64_t new_length = 0;
  std::vector<JournalRegion> regions;
};

// The regions of a commit that leaves the file `new_length` bytes long with
// `blocks` (by block number, each as it is to become) changed: each run of
// neighbouring blocks one region, the last cut off at the new length. Their
// offsets are not set.
std::vector<JournalRegion> journal_regions_of(const std::map<int64_t, std::vector<uint8_t>>& blocks,
                                              int64_t new_length);

// Writes into `journal` (a new, empty file) the journal of a commit that
// makes the file `file` (through `io`, as the last commit left it:
// `old_length` bytes) `new_length` bytes long with `blocks` and `regions`
// (from journal_regions_of) in it. `blocks` must hold every block from the
// one holding the old end up to the new end when the file grows. It is
// written a piece at a time, so that only a piece is held whatever the
// commit's size. false when the file's old bytes cannot be read or the
// journal cannot be written.
// REQUIRES: blocks is not empty; old_length <= new_length <= MAX_JOURNALED_LENGTH.
bool journal_write(FileIo& io, int file, int journal, int64_t old_length, int64_t new_length,
                   const std::map<int64_t, std::vector<uint8_t>>& blocks,
                   const std::vector<JournalRegion>& regions);

// Reads exactly n bytes, going on after short counts; false on a failure or
// an end of file before n.
bool read_exact(FileIo& io, int handle, int64_t position, uint8_t* buffer, size_t n);

// Whether `name` is one of `names` or ends in "/" followed by one, so that
// "notes.idx" covers the file in any folder.
bool journal_covers_name(const std::vector<std::string>& names, const char* name);

// Judges the open journal `journal` beside the open file `file` (-1 when
// the file is not there), reading both and changing neither.
JournalScan journal_scan(FileIo& io, int journal, int file);

// Copies the regions of a whole journal into the file and syncs it.
bool journal_replay(FileIo& io, int journal, const JournalScan& scan, int file);
