/*
 * Writes the prompt directly to screen cells, then blocks on input.
 */
#include "window/prompt.h"

#include "console/console.h"
#include "window/screen.h"

void press_any_key() {
  const VideoState& v = video_state();
  write_text_at(v.screen_rows, v.screen_cols - 19, ATTR_KEEP_WORD, "press any key ...");
  // Left unread, an extended key's second code would satisfy the next read.
  if (read_key() == KEY_CODE_EXTENDED) read_key();
}
