// Sets the core up for one dialect without a command line, and turns the end
// of a run into an exception so error paths can be tested in-process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "asmcore/core_internal.h"
#include "common/end_run.h"

namespace asmcore::fixture {

struct RunEnded {
  int status;
};

inline void ThrowOnEnd(int status) { throw RunEnded{status}; }

inline void NoStep() {}

inline void RegisterOperators() {
  DefineKeyword("+", 0, 0);
  DefineKeyword("-", 0, 0);
}

inline const ProgramSteps kProgramDialect = {"Tolvo", Dialect::Program, "990419", "A.HEX",
                                             RegisterOperators, NoStep, NoStep, NoStep, NoStep,
                                             nullptr, NoStep};
inline const ProgramSteps kMicroDialect = {"Brevik", Dialect::Micro, "990418", "A.ZEP",
                                           RegisterOperators, NoStep, NoStep, NoStep, NoStep,
                                           nullptr, NoStep};

class CoreTest : public ::testing::Test {
 protected:
  void Use(const ProgramSteps& program) {
    core.program = &program;
    ResetCore();
    PrepareSymbolTable();
    core.pass = 2;
  }
  void SetUp() override {
    previous_ = common::SetEndRunHook(ThrowOnEnd);
    Use(kProgramDialect);
  }
  void TearDown() override {
    common::SetEndRunHook(previous_);
    ResetCore();
  }
  // Puts text into the line buffer with the scanner at column 0.
  void Line(const std::string& text) {
    std::strncpy(core.reader.lineText, text.c_str(), kLineMax);
    core.reader.lineText[kLineMax] = '\0';
    core.reader.column = 0;
  }
  // Runs f and answers the status it ended the run with, -1 if it returned.
  template <typename F>
  int EndStatus(F f) {
    try {
      f();
    } catch (const RunEnded& e) {
      return e.status;
    }
    return -1;
  }

 private:
  common::EndRunHook previous_ = nullptr;
};

}  // namespace asmcore::fixture
