// The list of all notes: after the redemption month is chosen, every note
// of the register a row, with its value, interest, final maturity and
// whether it still earns, to move through, search by serial and act on.
#pragma once

// Called by the Reports menu; returns to it on ESC.
void notes_list();
