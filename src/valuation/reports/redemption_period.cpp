// The small window in which the user picks the redemption month before each
// report. It takes any key; each report checks the key itself.
#include "valuation/reports/redemption_period.h"

#include "console/console.h"
#include "window/dialog.h"
#include "window/window.h"
#include "window/window_text.h"

namespace {
constexpr WindowSpec PERIOD_WINDOW = dialog_window(5, 14, 11, 52, 32);
}

int select_redemption_period() {
  set_window_options(WO_HIDE_CURSOR | WO_SHADOW_RIGHT);
  open_dialog(PERIOD_WINDOW, " Select Redemption Month ");
  write_in_window(2, 2, " 1.  Nov 1991           4. Feb  1992 ");
  write_in_window(4, 2, " 2.  Dec 1991           5. Mar  1992 ");
  write_in_window(6, 2, " 3.  Jan 1992           6. Apr  1992 ");
  int key = to_upper(read_key_echo());
  close_window();
  return key;
}
