// The small window in which the user picks the redemption month before each
// report. It takes any key; each report checks the key itself.
#include "console/console.h"
#include "valuation/redemption_table.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {
constexpr WindowSpec PERIOD_WINDOW = {5, 14, 11, 52, 0x1F, 0x13, 2, 32};
}

int select_redemption_period() {
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  open_window(PERIOD_WINDOW);
  write_window_title(TITLE_TOP, TITLE_CENTRED, 0x1E, " Select Redemption Month ");
  write_in_window(2, 2, " 1.  Nov 1991           4. Feb  1992 ");
  write_in_window(4, 2, " 2.  Dec 1991           5. Mar  1992 ");
  write_in_window(6, 2, " 3.  Jan 1992           6. Apr  1992 ");
  int key = to_upper(read_key_echo());
  close_window();
  return key;
}
