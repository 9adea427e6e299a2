// The single installed platform and the shutdown hook the program registers.
#include "platform/platform.h"

#include <cstdio>
#include <cstdlib>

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

void platform_install(Platform* platform) { installed_platform = platform; }

void platform_set_shutdown_hook(ShutdownHook hook) { shutdown_hook = hook; }

ShutdownHook platform_shutdown_hook() { return shutdown_hook; }
