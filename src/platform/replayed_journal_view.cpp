// The read-only view of journaled files as a replay of their journal will
// leave them. Only the journal's region list is held; the bytes are read
// from the journal when they are asked for, so the view costs no more
// memory than the regions number, whatever the journal's size.
#include <algorithm>
#include <cstring>
#include <utility>

#include "platform/journal_format.h"
#include "platform/journaled_file_io.h"

ReplayedJournalView::ReplayedJournalView(FileIo& base, std::vector<std::string> journaled_names)
    : ForwardingFileIo(base), names_(std::move(journaled_names)) {}

ReplayedJournalView::~ReplayedJournalView() {
  for (auto& [handle, replayed] : replayed_) inner().close_file(replayed.journal);
}

bool ReplayedJournalView::journaled(const char* name) const {
  return journal_covers_name(names_, name);
}

int ReplayedJournalView::open_read_only(const char* name) {
  FileIo& io = inner();
  if (!journaled(name)) return io.open_read_only(name);
  std::string journal_name = journal_name_of(name);
  if (!io.file_exists(journal_name.c_str())) return io.open_read_only(name);
  int journal = io.open_read_only(journal_name.c_str());
  if (journal <= 0) return io.open_read_only(name);
  int handle = io.open_read_only(name);
  if (handle <= 0) {
    io.close_file(journal);
    return handle;
  }
  JournalScan scan = journal_scan(io, journal, handle);
  // Beside any journal but a whole one to replay, the file as it stands:
  // what the next open leaves of a torn or applied journal, and the file a
  // reader can still report on beside one the next open refuses.
  if (scan.state != JournalState::COMPLETE) {
    io.close_file(journal);
    return handle;
  }
  Replayed replayed;
  replayed.journal = journal;
  replayed.length = scan.new_length;
  for (const JournalRegion& region : scan.regions)
    replayed.regions.emplace(region.position, std::make_pair(region.length, region.offset));
  replayed_[handle] = std::move(replayed);
  return handle;
}

long ReplayedJournalView::read_at(int handle, int64_t position, void* buffer, size_t n) {
  auto it = replayed_.find(handle);
  if (it == replayed_.end()) return inner().read_at(handle, position, buffer, n);
  const Replayed& replayed = it->second;
  if (position < 0) return -1;
  if (position >= replayed.length || n == 0) return 0;
  int64_t end = position + static_cast<int64_t>(std::min<uint64_t>(
                               n, static_cast<uint64_t>(replayed.length - position)));
  uint8_t* out = static_cast<uint8_t*>(buffer);
  int64_t at = position;
  // The first region that may cover `at`: the last starting at or before it.
  auto region = replayed.regions.upper_bound(at);
  if (region != replayed.regions.begin()) --region;
  while (at < end) {
    while (region != replayed.regions.end() && region->first + region->second.first <= at) ++region;
    int64_t upto = end;
    long got;
    if (region != replayed.regions.end() && region->first <= at) {
      // From the journal.
      upto = std::min(end, region->first + region->second.first);
      got = inner().read_at(replayed.journal, region->second.second + (at - region->first),
                            out + (at - position), static_cast<size_t>(upto - at));
    } else {
      // From the file, up to the next region; zeros past the file's end,
      // as a replay that grows the file leaves none there.
      if (region != replayed.regions.end()) upto = std::min(end, region->first);
      got = inner().read_at(handle, at, out + (at - position), static_cast<size_t>(upto - at));
      if (got == 0) {
        memset(out + (at - position), 0, static_cast<size_t>(upto - at));
        got = upto - at;
      }
    }
    if (got < 0) return at == position ? -1 : static_cast<long>(at - position);
    if (got == 0) break;
    at += got;
  }
  return static_cast<long>(at - position);
}

int64_t ReplayedJournalView::file_length(int handle) {
  auto it = replayed_.find(handle);
  return it == replayed_.end() ? inner().file_length(handle) : it->second.length;
}

const void* ReplayedJournalView::view_at(int handle, int64_t position, size_t n) {
  auto it = replayed_.find(handle);
  if (it == replayed_.end()) return inner().view_at(handle, position, n);
  const Replayed& replayed = it->second;
  if (position < 0 || n == 0) return nullptr;
  int64_t end = position + static_cast<int64_t>(n);
  auto region = replayed.regions.lower_bound(end);
  if (region != replayed.regions.begin()) {
    --region;
    if (region->first + region->second.first > position) return nullptr;
  }
  return inner().view_at(handle, position, n);
}

bool ReplayedJournalView::close_file(int handle) {
  auto it = replayed_.find(handle);
  if (it != replayed_.end()) {
    inner().close_file(it->second.journal);
    replayed_.erase(it);
  }
  return inner().close_file(handle);
}
