// What display the machine has, worked out from the platform's BIOS answers
// into the program's VideoState (screen.h).
#pragma once

// Fills VideoState from what the platform answers; may be called again.
void detect_video();
