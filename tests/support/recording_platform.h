// A fake platform that keeps a shot of the screen at every wait for a key
// and at every pause, so that a test can look at what the user saw at each
// of those moments: the title before its key, each introduction page, each
// frame of a growing window. It installs itself for its lifetime.
#pragma once

#include <vector>

#include "support/fake_platform.h"
#include "support/screen_picture.h"

class RecordingPlatform : public FakePlatform {
 public:
  explicit RecordingPlatform(AdapterProfile profile = AdapterProfile::VGA_25);
  ~RecordingPlatform() override;

  // Rows kept in each shot; 25 unless a test poses as a taller screen.
  int shot_rows = 25;
  std::vector<ScreenShot> key_waits;  // taken before each key code is handed out
  std::vector<ScreenShot> pauses;     // taken at the start of each delay

  int read_key_code() override;
  void delay_ms(unsigned ms) override;
};
