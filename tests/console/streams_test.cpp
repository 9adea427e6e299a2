// Standard output, the printer, the command processor and the process exit.
#include <gtest/gtest.h>

#include "console/console.h"
#include "support/fake_platform.h"

namespace {

// Checks what reaches the fake platform's records from standard output, the printer, the command
// processor and process exit. Standard output turns each line feed into a carriage return and line
// feed, while the printer's bytes pass unchanged.
TEST(StandardOutput, LineFeedsGoOutAsCarriageReturnLineFeed) {
  struct Case {
    const char* in;
    const char* out;
  };
  const Case cases[] = {
      {"Unable to open notefile\n", "Unable to open notefile\r\n"},
      {"a\n\nb", "a\r\n\r\nb"},
      {"no line end", "no line end"},
      {"", ""},
  };
  for (const Case& c : cases) {
    // A new fake for each case keeps earlier output out of the comparison.
    ScopedFakePlatform fake;
    standard_output(c.in);
    EXPECT_EQ(fake->stdout_bytes, c.out) << c.in;
  }
}

TEST(Printer, BytesGoOutExactlyAsGiven) {
  ScopedFakePlatform fake;
  printer("\rHEADING\n\nline\x0C");
  const char raw[] = {'a', '\0', 'b', '\n'};
  printer_bytes(raw, sizeof raw);
  // The zero byte is added as a character because a C string would end at it.
  EXPECT_EQ(fake->printer_bytes, std::string("\rHEADING\n\nline\fa") + '\0' + "b\n");
  EXPECT_TRUE(fake->stdout_bytes.empty());
}

TEST(RunCommand, HandsTheLineToTheCommandProcessor) {
  ScopedFakePlatform fake;
  run_command("cls");
  EXPECT_EQ(fake->commands, std::vector<std::string>{"cls"});
}

TEST(Terminate, EndsTheProcessWithTheStatusGiven) {
  for (int status : {0, 1}) {
    ScopedFakePlatform fake;
    // The fake's exit throws ProcessExit, which brings control back to the test.
    try {
      terminate(status);
      ADD_FAILURE() << "terminate returned";
    } catch (const ProcessExit& exit) {
      EXPECT_EQ(exit.status, status);
    }
    EXPECT_EQ(fake->exit_status, status);
  }
}

}  // namespace
