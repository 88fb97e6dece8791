#include "common/end_run.h"

#include <gtest/gtest.h>

#include <string>

#include "common/notes.h"
#include "tests/inprocess/in_process.h"

namespace {

using inprocess::EndStatus;

// Memory running out says so on the program's own stream and ends with the
// failure status its run set; the next run, which sets none, ends with 1.
TEST(EndRunOutOfMemory, SaysSoOnTheOwnStreamWithTheStatusOfThatRunOnly) {
  struct Case {
    common::ProgramId program;
    int status;  // set by the first run; 0: none set
    const char* onStdout;
    const char* onStderr;
  } cases[] = {
      {"romcheck", 2, "", "romcheck: out of memory\n"},
      {"tolvodis", 0, "", "tolvodis: out of memory\n"},
      {"Orvid", 0, "Orvid: out of memory\n", ""},
  };
  for (const Case& c : cases) {
    common::SetProgramName(c.program);
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    const int first = EndStatus([&] {
      if (c.status != 0) common::SetFailureStatus(c.status);
      common::EndRunOutOfMemory();
    });
    const int second = EndStatus([] { common::EndRunOutOfMemory(); });
    const std::string errors = ::testing::internal::GetCapturedStderr();
    const std::string output = ::testing::internal::GetCapturedStdout();
    EXPECT_EQ(first, c.status != 0 ? c.status : 1) << c.program.Name();
    EXPECT_EQ(second, 1) << c.program.Name();
    EXPECT_EQ(output, std::string(c.onStdout) + c.onStdout) << c.program.Name();
    EXPECT_EQ(errors, std::string(c.onStderr) + c.onStderr) << c.program.Name();
  }
}

}  // namespace
