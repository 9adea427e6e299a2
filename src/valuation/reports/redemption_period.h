// The small window in which the user picks the redemption month before each
// report.
#pragma once

// Shows the redemption month window, waits for one key (echoed) and returns
// it upper-cased; any key is returned, the caller decides what it means.
int select_redemption_period();
