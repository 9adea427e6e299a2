// The totals of every note the register's index names, valued in one
// redemption month, for a screen that shows them before the user has moved
// through the notes. They come from one pass over notes.dat in file order,
// guided by the index: the index is walked once, by the check of its whole
// file (which also vouches for the tree), to learn which records it names,
// and the data file is then read from its start to its end, only where
// named records lie. What is held meanwhile is a bit for each record of
// notes.dat and a count for each distinct face value and issue date, never
// the notes themselves.
#pragma once

#include <cstdint>
#include <vector>

#include "index/index_check.h"
#include "notes/calendar/calendar_month.h"
#include "valuation/values/report_totals.h"

// Why a note is left out of the totals when no whole record lies where its
// index entry points (only a damaged register has such an entry).
extern const char* const RECORD_MISSING_REASON;
// The same in short, as NoteStatus::short_reason is.
extern const char* const RECORD_MISSING_SHORT_REASON;

struct LeftOutNotes {
  const char* reason;        // as note_status says it, or RECORD_MISSING_REASON
  const char* short_reason;  // the same in short
  int32_t notes;
};

struct RegisterTotals {
  int32_t notes = 0;                  // every entry of the index
  ReportTotals valued;                // the notes that are valued, and only those
  int32_t left_out = 0;               // the notes not in `valued`
  std::vector<LeftOutNotes> reasons;  // why, the reason of most notes first
};

// The totals of the register as it stands in `redemption`; `each_entry`,
// when given, sees every entry of the index in key order.
// REQUIRES: the register is open and holds no uncommitted change.
RegisterTotals register_totals(CalendarMonth redemption, const CheckedEntrySink& each_entry = {});
