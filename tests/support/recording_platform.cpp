/*
 * Shoots the screen before passing each key wait or pause on to FakePlatform; the destructor
 * installs a null platform rather than restoring an earlier one.
 */
#include "support/recording_platform.h"

RecordingPlatform::RecordingPlatform(AdapterProfile profile) : FakePlatform(profile) {
  platform_install(this);
}

RecordingPlatform::~RecordingPlatform() { platform_install(nullptr); }

int RecordingPlatform::read_key_code() {
  key_waits.push_back(take_screen_shot(*this, shot_rows));
  return FakePlatform::read_key_code();
}

void RecordingPlatform::delay_ms(unsigned ms) {
  pauses.push_back(take_screen_shot(*this, shot_rows));
  FakePlatform::delay_ms(ms);
}
