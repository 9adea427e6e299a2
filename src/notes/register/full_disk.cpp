// The full-disk line beside a fatal report, and the reports that carry it.
#include "notes/register/full_disk.h"

#include <cstring>

#include "notes/register/note_register.h"
#include "platform/fatal_report.h"
#include "platform/file_io.h"
#include "platform/journaled_file_io.h"

namespace {

[[noreturn]] void end_with(const char* stdout_text, const char* file_name, bool disk_full) {
  if (!disk_full) fatal_report(stdout_text, {});
  std::string notice = full_disk_notice(file_name);
  fatal_report(stdout_text, {notice.c_str()});
}

}  // namespace

std::string full_disk_notice(const char* file_name) {
  std::string line = "savnotes: the disk is full: ";
  if (file_name == nullptr) return line + "a file could not be written";
  line += std::string(file_name) + " could not be written; ";
  bool index = std::strcmp(file_name, NOTE_INDEX_FILE) == 0;
  if (!index && std::strcmp(file_name, NOTE_DATA_FILE) != 0)
    return line + "the register (" + NOTE_DATA_FILE + " and " + NOTE_INDEX_FILE + ") is unharmed";
  // A save that failed before its commit point left no journal (or a torn
  // one, which the next start drops): the index is as its last commit made
  // it. One that failed after it left the journal whole, and the next
  // start writes it into the index.
  // Looked at below the journaled layer, which refuses a read-only open of
  // notes.idx beside its journal.
  FileIo* io = &file_io();
  if (auto* layer = dynamic_cast<JournaledFileIo*>(io)) io = &layer->below();
  if (index && journal_state(*io, NOTE_INDEX_FILE) == JournalState::COMPLETE)
    return line + "the change being saved is whole in " + journal_name_of(NOTE_INDEX_FILE) +
           ", and the next start finishes it once the disk has room";
  return line + "the register is unharmed and holds every change confirmed so far";
}

void fatal_report_of_file(const char* stdout_text, const char* file_name) {
  end_with(stdout_text, file_name, file_io().last_failure() == FileFailure::DISK_FULL);
}

void report_index_failure(const IndexFailure& failure) {
  end_with(failure.report, failure.file_name, failure.disk_full);
}
