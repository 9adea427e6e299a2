// The four fields of an imported note, from the texts a CSV file holds to
// the texts the register stores, by the register's own rules
// (notes/note_texts.h): the export's forms and the ones a spreadsheet or a
// person writes, each taken only where it names exactly one stored text.
//
//   Serial       a to z upper-cased as the entry dialog does; then 1 to 12
//                characters, each one of code page 437 that a serial may
//                hold (no control character); a longer one is refused, not
//                cut
//   Face value   100, $100, 100.00, $1,000.00: one of the values the entry
//                dialog offers
//   Issue year   1967 to 1970, or 67 to 70
//   Issue month  1 to 12, 01 to 09, or its name or three-letter
//                abbreviation in any case (May, SEPT is not one)
//
// Blanks around a face value, year or month are passed over; a serial is
// taken as it stands, since blanks are characters of a serial.
#pragma once

#include <string>
#include <string_view>

#include "notes/register/note_record.h"

// Each puts the stored text of `text` into its field of `note` and returns
// ""; or leaves the field and returns what is wrong, as words that follow
// the column's name in a message ("'150' is not a face value the register
// takes (...)"), the field's text echoed safe for a terminal.
// REQUIRES: text is valid UTF-8.
std::string import_serial(std::string_view text, NoteRecord& note);
std::string import_face_value(std::string_view text, NoteRecord& note);
std::string import_issue_year(std::string_view text, NoteRecord& note);
std::string import_issue_month(std::string_view text, NoteRecord& note);

// A column's name as a header is matched: letters in lower case, blanks
// (spaces and tabs) left out, so that "Face value", "FACE VALUE" and
// " facevalue" name one column.
std::string import_column_key(std::string_view name);
