// The pause every dialog shares.
#pragma once

// Shows "press any key ..." on the last screen row, over whatever is there
// (characters only, the colours stay), and waits for one key; a function or
// cursor key is taken whole. The prompt is left on the screen.
void press_any_key();
