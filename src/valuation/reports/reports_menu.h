// The Reports menu: one note found by its serial, or every note in order of
// issue date with totals, on the screen or on paper, or the list of every
// note to move through on the screen.
#pragma once

// Called by the main menu; returns to it.
void reports_menu();
