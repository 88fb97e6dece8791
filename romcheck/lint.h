// romcheck lint: the faults of a control store that no assembler reports,
// found from the store alone (the flow along nadr) and from rules the user
// declares about the board's controls.
#pragma once

#include <cstdint>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "romcheck/romcheck.h"

namespace romcheck {

// One declared rule: its text as given ("rm,rr") and its controls, as
// indexes into formats::kWordFields, in the order given.
struct LintRule {
  std::string text;
  std::vector<int> controls;
  uint32_t bits = 0;  // the word bits of those controls
};

struct LintRules {
  bool verbose = false;                // -v: list the opcodes without step 0
  std::vector<LintRule> exclusive;     // -x: never driven together in one word
  std::vector<LintRule> notTwice;      // -t: never driven in two steps along a nadr edge
};

// Add the rule of -x names (two controls or more, separated by commas) or of
// -t name; each answers "" or why the rule is refused. A rule already there
// (the same controls, in any order) is not added again.
std::string AddExclusive(LintRules& rules, std::string_view names);
std::string AddNotTwice(LintRules& rules, std::string_view name);

// The controls driven in a word, as its bits: a control is driven when the
// word holds it at 0, the value a word statement gives a control it names.
uint32_t DrivenControls(uint32_t word);

// One row per kind of finding, in the order the findings of one location
// and the counts of the summary line follow: the kind and its name, which
// opens each finding's text and names its count ("dead 2"). Adding a kind
// is one row.
#define TARVEX_LINT_FINDINGS(X)     \
  X(kDead, "dead")                 \
  X(kUnprogrammed, "unprogrammed") \
  X(kOneFlag, "one-flag")          \
  X(kExclusive, "-x")              \
  X(kNotTwice, "-t")               \
  X(kTwice, "twice")

enum class FindingKind {
#define TARVEX_FINDING_KIND(kind, name) kind,
  TARVEX_LINT_FINDINGS(TARVEX_FINDING_KIND)
#undef TARVEX_FINDING_KIND
};

// The names, indexed by kind.
inline constexpr const char* kFindingNames[] = {
#define TARVEX_FINDING_NAME(kind, name) name,
    TARVEX_LINT_FINDINGS(TARVEX_FINDING_NAME)
#undef TARVEX_FINDING_NAME
};
constexpr int kFindingKinds = static_cast<int>(std::size(kFindingNames));

struct Finding {
  int address;
  FindingKind kind;
  std::string text;  // "dead: reg=0 fun=0 nadr=2 rm"
};

struct LintReport {
  std::vector<Finding> findings;  // by opcode, step, flag; at one location by kind, then rule
  std::vector<int> noStepZero;    // opcodes programmed at step 0 for neither flag
};

// Every opcode with a step 0 is followed from step 0 along nadr through both
// flag values (the next location is step nadr of the same opcode, flag 0 or
// 1); what is programmed but not reached is dead, what is reached but not
// programmed is reported as unprogrammed (neither flag) or one-flag. Every
// programmed word is held to the rules. A location the object file gives
// more than once (store.repeated) is reported twice, with the records that
// gave it; images hold the last word only and never report it.
LintReport FindFaults(const Store& store, const LintRules& rules);

// Prints the report of FindFaults on standard output; answers kSame when
// nothing was found, else kDiffer.
int Lint(const Store& store, const LintRules& rules);

// The lint command line from "lint" on (argv[0]): options, then one side.
int LintCommand(int argc, char** argv);

}  // namespace romcheck
