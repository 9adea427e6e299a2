// The CSV import: the notes of a CSV file (an export of this program, or a
// file a spreadsheet or a person wrote) added to the register, all of them
// or none.
//
// A header row names the columns in any order; Serial, Face value, Issue
// year and Issue month are read (app/import_fields.h) and every other column
// is left alone. Every row is read and checked before the register is
// opened, so that a file with any bad row changes nothing, not even an
// empty directory. Then, under the register's exclusive lock, the file's
// notes are matched one for one against those registered (a note already
// there k times is added only for its rows beyond the k-th, so that a file
// imported twice adds nothing), and the new ones are added in one commit:
// notes.dat appended and synced, then notes.idx committed through its
// journal, so that a crash at any instant leaves the register as it was or
// with every new note. A directory without a register gets one, as a first
// start makes it.
//
// The rows checked are held as 25-byte records with their line numbers, so
// that a file of a million notes costs some 30 MB besides what the index's
// commit holds. The caller prints; nothing here writes to a stream.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "index/index.h"

// Where the file's bytes come from.
class ImportSource {
 public:
  virtual ~ImportSource() = default;
  // Up to `n` bytes into `buffer`: the count read, 0 at the end, -1 when
  // the bytes cannot be read.
  virtual long read(void* buffer, size_t n) = 0;
};

// A file by name, read from its start through the file seam (a regular
// file only: the seam never waits at an open).
class FileImportSource : public ImportSource {
 public:
  FileImportSource() = default;
  FileImportSource(const FileImportSource&) = delete;
  FileImportSource& operator=(const FileImportSource&) = delete;
  ~FileImportSource() override;
  // false, with the one line to print in `refusal`, when the file is
  // missing, no regular file or cannot be opened for reading.
  bool open(const std::string& name, std::string& refusal);
  long read(void* buffer, size_t n) override;

 private:
  int handle_ = 0;
  int64_t position_ = 0;
};

struct ImportOptions {
  // How messages name the file: "notes.csv", "(standard input)".
  std::string file_name;
  // Add a row whose serial is registered only with other data, rather than
  // take it for an error.
  bool allow_duplicates = false;
};

// Messages name at most this many errors of the file, then their count.
constexpr size_t IMPORT_ERRORS_SHOWN = 20;

struct ImportResult {
  int status = 1;  // 0 when the notes were added (or there were none to add)
  // For standard output: "3 notes added, 1 row skipped as already
  // registered"; empty unless status is 0.
  std::string summary;
  // For standard error, a line each: the file's errors
  // ("notes.csv:12: Face value: ..."), the first IMPORT_ERRORS_SHOWN of
  // them and a line that counts them all; or one line saying why the
  // register was not changed.
  std::vector<std::string> errors;
};

// Reads the whole of `source` and imports it into the register in the
// current directory through the file seam in force, which is to be the
// journaled layer over notes.idx, as in the full-screen program. A file
// error of the index ends the process through the index's fatal handler,
// as everywhere; nothing else does.
ImportResult csv_import(ImportSource& source, const ImportOptions& options);

// The lines a failure of the index in the middle of an import is told with
// (the handler then ends the process): the index's report, the full disk
// where it was one, and whether the import is lost or waits, whole, in the
// journal for the next start to finish. The journal is judged through the
// seam in force, which must be the one below the journaled layer: an open
// through that layer would finish the journal it is to judge.
std::vector<std::string> import_index_failure_lines(const IndexFailure& failure);
