// The single installed platform and the shutdown hook the program registers.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>
#include <ctime>

namespace {
Platform* installed_platform = nullptr;
ShutdownHook shutdown_hook = nullptr;
}  // namespace

Platform& the_platform() {
  if (installed_platform == nullptr) {
    std::fputs("savnotes: no platform installed\n", stderr);
    std::abort();
  }
  return *installed_platform;
}

// Only the pointer is kept, so the platform must outlive its use here; installing null sends
// today() back to the system clock.
void platform_install(Platform* platform) { installed_platform = platform; }

// Tests the pointer itself because the_platform() would abort with none installed.
SystemDate today() {
  return installed_platform != nullptr ? installed_platform->system_date() : system_clock_date();
}

SystemDate system_clock_date() {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  if (localtime_r(&now, &local) == nullptr) return {};
  // tm_year counts from 1900 and tm_mon from 0, so 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

void platform_set_shutdown_hook(ShutdownHook hook) { shutdown_hook = hook; }

ShutdownHook platform_shutdown_hook() { return shutdown_hook; }
