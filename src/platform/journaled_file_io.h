// An atomic commit for chosen files, as a layer of the file seam. Writes to
// a journaled file are held in memory and reach the file only when the
// caller syncs it; the sync writes every change to a journal beside the file
// first, so a crash at any instant leaves the file as it stood at one commit
// or the next, never between. Opening the file for reading and writing
// finishes or discards what a crash left; a read-only open never writes.
// Every other file passes straight through to the seam below.
//
// The layer knows nothing of what the file holds; the index above it writes
// node by node as before and only its syncs become commits. Each handle holds
// its own changes: another handle of the same file sees only what has been
// committed.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "platform/file_io.h"

struct JournalRegion;

// What a journal beside a file means for the next open of it.
enum class JournalState {
  NONE,        // no journal: the file is as its last commit left it
  COMPLETE,    // a whole, committed journal: the next open replays it
  APPLIED,     // whole, and the file already holds all of it: only its removal is missing
  TORN,        // cut short or damaged: never committed, discarded
  FOREIGN,     // whole, but not what a commit of the file writes; the next open fails
  UNREADABLE,  // exists but cannot be read; the next open fails
};

// The longest file the layer serves: what 32-bit signed positions address,
// which is all the index above it uses. Writes past it fail, and a journal
// that claims a longer file is foreign.
constexpr int64_t MAX_JOURNALED_LENGTH = INT32_MAX;

// The name of the journal that belongs to `name`: the same path with
// "-journal" appended, so that it lies in the same directory.
std::string journal_name_of(const std::string& name);

// Looks at the journal of `name` through `io` without changing anything.
JournalState journal_state(FileIo& io, const char* name);

class JournaledFileIo : public ForwardingFileIo {
 public:
  // A name is journaled when it equals one of `journaled_names` or ends in
  // "/" followed by one, so that "notes.idx" covers the file in any folder.
  JournaledFileIo(FileIo& base, std::vector<std::string> journaled_names);

  // Recovers from the journal of a journaled name before opening it; fails
  // when a journal is there that cannot be replayed or removed.
  int open_file(const char* name) override;
  // Opens the file read-only below; the handle holds no changes. Nothing is
  // written: beside a leftover journal of a journaled name the file is not
  // as a commit left it, so the open fails and both are left for open_file
  // to finish. A reader that is to see such a file as the replay will leave
  // it uses ReplayedJournalView.
  int open_read_only(const char* name) override;
  // Removes a stale journal of a journaled name, then creates the file.
  int create_file(const char* name) override;
  // Served from the changes held for the handle over the file below.
  long read_at(int handle, int64_t position, void* buffer, size_t n) override;
  long write_at(int handle, int64_t position, const void* buffer, size_t n) override;
  int64_t file_length(int handle) override;
  // A view of the layer below where no change is held over the bytes; none
  // where one is, or past the file's committed length.
  const void* view_at(int handle, int64_t position, size_t n) override;
  // The commit of a journaled handle: true once every change is in the file.
  bool sync_file(int handle) override;
  // Drops the uncommitted changes of a journaled handle.
  bool close_file(int handle) override;

  bool journaled(const char* name) const;
  // The seam below, through which a journal can be looked at without this
  // layer finishing it.
  FileIo& below() { return inner(); }

 private:
  // The changes to one open journaled file since its last commit, held as
  // whole blocks: each holds the block's bytes as they are to become.
  struct Overlay {
    std::string name;
    int64_t base_length = 0;                         // the file's length as of the last commit
    int64_t length = 0;                              // its length with the changes held
    std::map<int64_t, std::vector<uint8_t>> blocks;  // by block number
    // A commit failed after the file may have been touched: the journal
    // beside it is the only full record, so this handle commits no more.
    bool broken = false;
  };

  Overlay* overlay_of(int handle);
  bool hold_block(int handle, Overlay& overlay, int64_t block);
  // Holds every block from the one with the old end to the new end, so
  // that the commit writes the file's new part whole.
  bool hold_growth(int handle, Overlay& overlay);
  // Writes the blocks of the commit's regions into the file.
  bool write_blocks(int handle, const Overlay& overlay, const std::vector<JournalRegion>& regions);
  bool commit(int handle, Overlay& overlay);

  std::vector<std::string> names_;
  std::map<int, Overlay> overlays_;
};

// Journaled files as the next open through JournaledFileIo will leave them,
// for a reader that must change nothing: a read-only open of a journaled
// name beside a whole journal sees the journal's regions over the file's
// bytes and its new length, read from the journal as they are asked for;
// beside any other journal, the file as it stands (what the next open
// leaves of a torn one; for one it refuses, the file a reader can still
// report on). Nothing is written and no journal is removed. Other names,
// and every other call, pass through.
class ReplayedJournalView : public ForwardingFileIo {
 public:
  ReplayedJournalView(FileIo& base, std::vector<std::string> journaled_names);
  ~ReplayedJournalView() override;

  int open_read_only(const char* name) override;
  long read_at(int handle, int64_t position, void* buffer, size_t n) override;
  int64_t file_length(int handle) override;
  // Only where no region of the journal lies over the bytes.
  const void* view_at(int handle, int64_t position, size_t n) override;
  bool close_file(int handle) override;

 private:
  struct Replayed {
    int journal = 0;  // the journal's handle below
    int64_t length = 0;
    // The journal's regions by position: where each one's bytes lie in it.
    std::map<int64_t, std::pair<int64_t, int64_t>> regions;  // position -> (length, offset)
  };

  bool journaled(const char* name) const;

  std::vector<std::string> names_;
  std::map<int, Replayed> replayed_;
};
