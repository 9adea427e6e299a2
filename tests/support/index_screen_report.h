// The index's fatal report as the full-screen program gives it: the report
// line on standard output, which ends the run (on the
// fake platform with ProcessExit). Tests of code that runs on the screen
// give the index this handler, as the program does at its start.
#pragma once

#include "index/index.h"
#include "platform/fatal_report.h"

inline void index_report_through_console(const IndexFailure& failure) {
  fatal_report(failure.report, {});
}

// Gives the index `handler` for the lifetime of the object and puts the one
// before it back after.
class ScopedIndexFatalHandler {
 public:
  explicit ScopedIndexFatalHandler(IndexFatalHandler handler = index_report_through_console)
      : previous_(index_set_fatal_handler(handler)) {}
  ~ScopedIndexFatalHandler() { index_set_fatal_handler(previous_); }
  ScopedIndexFatalHandler(const ScopedIndexFatalHandler&) = delete;
  ScopedIndexFatalHandler& operator=(const ScopedIndexFatalHandler&) = delete;

 private:
  IndexFatalHandler previous_;
};
