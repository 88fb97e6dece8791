// Sets the core up for one dialect without a command line, and turns the end
// of a run into an exception so error paths can be tested in-process.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <new>
#include <string>

#include "asmcore/core_internal.h"
#include "tests/inprocess/in_process.h"

namespace asmcore::fixture {

inline void NoStep() {}
inline void NoPassStep(bool) {}

inline void RegisterOperators() {
  DefineKeyword("+", 0, 0);
  DefineKeyword("-", 0, 0);
}

inline const AssemblerSteps kTolvoDialect = {"Tolvo", Dialect::kTolvo, "990419", "A.HEX", NoStep,
                                             RegisterOperators, NoPassStep, NoStep, NoStep, NoStep,
                                             nullptr, NoStep};
inline const AssemblerSteps kBrevikDialect = {"Brevik", Dialect::kBrevik, "990418", "A.ZEP", NoStep,
                                           RegisterOperators, NoPassStep, NoStep, NoStep, NoStep,
                                           nullptr, NoStep};

class CoreTest : public ::testing::Test {
 protected:
  void Use(const AssemblerSteps& program) {
    core.assembler = &program;
    ResetCore();
    PrepareSymbolTable();
    core.pass = 2;
  }
  void SetUp() override { Use(kTolvoDialect); }
  void TearDown() override { ResetCore(); }
  // Puts text into the line buffer with the scanner at column 0.
  void Line(const std::string& text) {
    std::strncpy(core.reader.lineText, text.c_str(), kLineMax);
    core.reader.lineText[kLineMax] = '\0';
    core.reader.column = 0;
  }
};

}  // namespace asmcore::fixture

namespace asmcore {
// The status a piece of the core ended the run with, or kReturned.
using inprocess::EndStatus;
using inprocess::kReturned;
}  // namespace asmcore
