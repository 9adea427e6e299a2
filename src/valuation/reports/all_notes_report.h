// The report of every note in order of issue date, from the sort files the
// menu has made before it.
#pragma once

void all_notes_report();
