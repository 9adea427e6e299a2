// What the user is told when the disk fills under a file the program writes.
// The fatal report itself stays as it always was; one line after it, on
// standard error once the terminal is given back, says that the disk is
// full, which file could not be written and what that left of the register,
// so that a full disk is not taken for a damaged register.
#pragma once

#include <string>

#include "index/index.h"

// The line for a full disk met while `file_name` was written (nullptr: a
// file not known). For the register's own files it tells whether the change
// being saved waits, whole, in the journal for the next start, or the
// register holds every change confirmed so far; for any other file (the
// report's work files) that the register is unharmed.
std::string full_disk_notice(const char* file_name);
// Ends the run as fatal_report does with `stdout_text`, adding the line
// above when the last failed call on the file seam met a full disk.
[[noreturn]] void fatal_report_of_file(const char* stdout_text, const char* file_name);
// The index's fatal handler of the full-screen program: the report on
// standard output, where the screen shows it, with the line above for a
// full disk.
[[noreturn]] void report_index_failure(const IndexFailure& failure);
