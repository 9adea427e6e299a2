// The report of one note, found by its typed serial.
#pragma once

void single_note_report();
