// The guard's table of maps and its bus error handler. The table is small
// and fixed so that the handler reads it without locks or allocation.
#include "platform/file_map_guard.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>

namespace {

struct GuardedMap {
  volatile uintptr_t base = 0;
  volatile size_t size = 0;
  volatile sig_atomic_t spoiled = 0;
};

constexpr int GUARDED_MAPS = 64;
GuardedMap maps[GUARDED_MAPS];
// Set with the first spoiled map, so that the question asked before every
// view costs one load while nothing has gone wrong.
volatile sig_atomic_t any_spoiled = 0;
struct sigaction previous_handler;
bool installed = false;
uintptr_t page_size = 4096;

extern "C" void on_bus_error(int signal, siginfo_t* info, void*) {
  uintptr_t address = reinterpret_cast<uintptr_t>(info->si_addr);
  for (GuardedMap& map : maps) {
    if (map.base == 0 || address < map.base || address >= map.base + map.size) continue;
    uintptr_t page = address & ~(page_size - 1);
    void* zeros = mmap(reinterpret_cast<void*>(page), page_size, PROT_READ,
                       MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED, -1, 0);
    if (zeros != MAP_FAILED) {
      map.spoiled = 1;
      any_spoiled = 1;
      return;  // the read runs again and sees zeros
    }
    break;
  }
  // Not a map of ours: the fault comes again once this returns and meets
  // the handler that was there before (a sanitizer's report, or the end).
  sigaction(signal, &previous_handler, nullptr);
}

void install_once() {
  if (installed) return;
  installed = true;
  long size = sysconf(_SC_PAGESIZE);
  if (size > 0) page_size = static_cast<uintptr_t>(size);
  struct sigaction action = {};
  action.sa_sigaction = on_bus_error;
  sigemptyset(&action.sa_mask);
  action.sa_flags = SA_SIGINFO;
  sigaction(SIGBUS, &action, &previous_handler);
}

}  // namespace

void file_map_guard_add(const void* base, size_t size) {
  install_once();
  for (GuardedMap& map : maps) {
    if (map.base != 0) continue;
    map.spoiled = 0;
    map.size = size;
    map.base = reinterpret_cast<uintptr_t>(base);
    return;
  }
}

void file_map_guard_remove(const void* base) {
  for (GuardedMap& map : maps) {
    if (map.base != reinterpret_cast<uintptr_t>(base)) continue;
    map.base = 0;
    map.size = 0;
    map.spoiled = 0;
  }
}

bool file_map_guard_spoiled(const void* base) {
  if (any_spoiled == 0) return false;
  for (const GuardedMap& map : maps)
    if (map.base == reinterpret_cast<uintptr_t>(base)) return map.spoiled != 0;
  return false;
}
