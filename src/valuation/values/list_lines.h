// The texts of the notes list: the column headings, one note's row, the
// totals and what they leave out, and the line that says where the chosen
// note stands. Each is exactly LIST_WIDTH characters of code page 437 (a
// stored text shows as the PC shows its bytes), so that a row written over
// another leaves nothing of it; a text too long for its column (only a
// damaged record holds one) widens its row, which is then cut at the width.
#pragma once

#include <cstdint>
#include <string>

#include "notes/calendar/calendar_month.h"
#include "valuation/values/note_valuation.h"
#include "valuation/values/register_totals.h"

constexpr int LIST_WIDTH = 76;

std::string list_headings();
// The row of note `number` (from 1) in the list's order, valued in
// `redemption`: number, serial, face value, issue month ("Jan 1967"),
// value and interest, final maturity and its mark (earning, matured, or
// not valued, the reason then standing in place of the figures).
std::string list_note_row(int64_t number, const NoteTexts& note, CalendarMonth redemption);
// The row of an entry whose record cannot be read: its key as the serial.
std::string list_missing_row(int64_t number, const char* serial);

// "Totals: face $1250.00  value $5538.50  interest $4526.00", the figures
// of the notes valued.
std::string list_totals_line(const RegisterTotals& totals);
// How many notes the list holds, and how many of them the totals leave out
// and why: "12 notes; 2 left out of the totals: 1 none sold in month, 1
// record missing".
std::string list_count_line(const RegisterTotals& totals);
// Where the note stands in `redemption`, in a sentence.
std::string list_standing_line(const NoteTexts& note, CalendarMonth redemption);
// A text cut or padded with blanks to LIST_WIDTH.
std::string list_line(std::string text);
