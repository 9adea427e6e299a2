#include "platform/fatal_report.h"

#include <cstdlib>
#include <string>

#include "platform/platform.h"

namespace {
bool ending_by_failure = false;  // fatal_report has begun
}  // namespace

void standard_output(const char* text) {
  std::string out;
  for (const char* c = text; *c != '\0'; ++c) {
    if (*c == '\n') out += '\r';
    out += *c;
  }
  the_platform().stdout_write(out.data(), out.size());
}

void fatal_report(const char* stdout_text, std::initializer_list<const char*> notices) {
  Platform& platform = the_platform();
  if (ending_by_failure) platform.exit_process(1);
  // A test platform ends the run by throwing; the flag must not outlive it.
  struct EndingFlag {
    EndingFlag() { ending_by_failure = true; }
    ~EndingFlag() { ending_by_failure = false; }
  } ending;
  if (stdout_text != nullptr) standard_output(stdout_text);
  for (const char* line : notices) platform.add_exit_notice(line);
  platform.exit_process(1);
  std::abort();
}
