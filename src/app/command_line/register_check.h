// The register check: reads the register in the current directory through
// the file seam, opening every file read-only and holding a shared lock on
// notes.dat, so that it changes nothing and refuses to run beside a
// full-screen copy (which holds the lock exclusively). It reports the index,
// a leftover journal, the data file and every index entry against the record
// it names, then the counts.
#pragma once

#include <string>
#include <vector>

struct RegisterCheck {
  // The report for standard output: one finding a line, then a summary
  // line. Empty when the check could not be made.
  std::vector<std::string> lines;
  // The one line for standard error when the check could not be made (no
  // register, the register in use, notes.dat unreadable); empty otherwise.
  std::string refusal;
  int problems = 0;
  // 0 when the register is sound, 1 when anything is wrong or the check
  // could not be made.
  int status = 0;
};

// How the check reads the entries' records: surveyed first (notes.dat read
// once, in file order) and entry by entry only when the survey finds
// something to name, or entry by entry from the start. Tests hold the two
// to each other; the lines are the same.
enum class CheckWay { SURVEY_FIRST, ENTRY_BY_ENTRY };

RegisterCheck register_check(CheckWay way = CheckWay::SURVEY_FIRST);
