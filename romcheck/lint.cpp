#include "romcheck/lint.h"

#include <bit>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "common/options.h"

namespace romcheck {

namespace {

using formats::FieldOf;
using formats::kStepsPerOpcode;
using formats::kWordFields;

// The word bits of every control; a word statement drives the controls it
// names to 0 and leaves the others at their rest value 1.
constexpr uint32_t ControlBits() {
  uint32_t bits = 0;
  for (const auto& f : kWordFields)
    if (f.control) bits |= formats::FieldBits(f);
  return bits;
}
constexpr uint32_t kControlBits = ControlBits();

// The control of that name as an index into kWordFields, or -1.
int ControlNamed(std::string_view name) {
  // A field that is not a control is passed over, so its name is refused just like an unknown one.
  for (int i = 0; i < formats::kWordFieldCount; ++i)
    if (kWordFields[i].control && name == kWordFields[i].name) return i;
  return -1;
}

std::string RefuseName(std::string_view name) {
  std::string why = "no control named \"";
  why += name;
  why += "\" (the controls are";
  for (const auto& f : kWordFields) {
    if (!f.control) continue;
    why += ' ';
    why += f.name;
  }
  why += ')';
  return why;
}

// Adds the control name to rule; answers "" or why it is refused.
std::string AddControl(LintRule& rule, std::string_view name) {
  int i = ControlNamed(name);
  if (i < 0) return RefuseName(name);
  uint32_t bit = formats::FieldBits(kWordFields[i]);
  if (rule.bits & bit) return "names " + std::string(name) + " twice";
  rule.controls.push_back(i);
  rule.bits |= bit;
  return "";
}

// Adds rule to rules unless one of the same controls is there already: a
// rule given twice, in any order of its names, counts once, by its first text.
void KeepRule(std::vector<LintRule>& rules, LintRule rule) {
  for (const LintRule& kept : rules)
    if (kept.bits == rule.bits) return;
  rules.push_back(std::move(rule));
}

// Appends "step:flag", after a comma unless out is empty or ends in a blank.
void AppendLocation(std::string& out, int step, int flag) {
  // The longest part is ",63:1", well within the buffer.
  char part[16];
  std::snprintf(part, sizeof part, "%s%d:%d", out.empty() || out.back() == ' ' ? "" : ",", step, flag);
  out += part;
}

// The driven controls of rule among bits, in the rule's order: "rm rr".
std::string DrivenNames(const LintRule& rule, uint32_t bits) {
  std::string out;
  for (int i : rule.controls) {
    const auto& f = kWordFields[i];
    if (!(bits & formats::FieldBits(f))) continue;
    if (!out.empty()) out += ' ';
    out += f.name;
  }
  return out;
}

// The lint of one opcode, its 64 steps for both flags.
class OpcodeLint {
 public:
  // repeatAt: the entry of store.repeated of each location, or null.
  OpcodeLint(const Store& store, int opcode, const LintRules& rules, const std::vector<const Repeat*>& repeatAt,
             LintReport& report)
      : store_(store), opcode_(opcode), rules_(rules), report_(report) {
    for (int step = 0; step < kStepsPerOpcode; ++step)
      for (int flag = 0; flag < 2; ++flag) {
        int a = AddressOf(opcode, step, flag);
        programmed_[step][flag] = store.programmed[a] != 0;
        next_[step][flag] = static_cast<int>(FieldOf(store.word[a], formats::kNadr));
        repeat_[step][flag] = repeatAt[static_cast<std::size_t>(a)];
      }
  }

  // Following comes first because Check relies on reached_. With no word at step 0 nothing is
  // marked reached, so each programmed word of such an opcode is reported dead.
  void Run() {
    if (!programmed_[0][0] && !programmed_[0][1])
      report_.noStepZero.push_back(opcode_);
    else
      Follow();
    for (int step = 0; step < kStepsPerOpcode; ++step)
      for (int flag = 0; flag < 2; ++flag) Check(step, flag);
  }

 private:
  // Marks every step reached from step 0; only programmed words lead on.
  void Follow() {
    // A step is marked reached before it is pushed, so it enters at most once and one place per
    // step is enough. Loops in the microprogram end for the same reason.
    int pending[kStepsPerOpcode];
    int count = 0;
    reached_[0] = true;
    pending[count++] = 0;
    while (count > 0) {
      int step = pending[--count];
      for (int flag = 0; flag < 2; ++flag) {
        int next = next_[step][flag];
        // The target is marked even if it is unprogrammed, which is how Check finds it. When its
        // turn comes, neither flag leads on from it.
        if (!programmed_[step][flag] || reached_[next]) continue;
        reached_[next] = true;
        pending[count++] = next;
      }
    }
  }

  // A finding of kind, its text the kind's name and then rest.
  void Add(int step, int flag, FindingKind kind, std::string_view rest) {
    std::string text = kFindingNames[static_cast<int>(kind)];
    text += rest;
    report_.findings.push_back({AddressOf(opcode_, step, flag), kind, std::move(text)});
  }

  // How a reached step is entered: "the opcode starts here" or
  // "reached by nadr=5 from 2:0,3:1".
  std::string Entry(int step) const {
    // Said of step 0 even if other steps lead back to it.
    if (step == 0) return "the opcode starts here";
    std::string out = "reached by nadr=" + std::to_string(step) + " from ";
    // Dead words are left out, since they do not explain how the step is reached.
    for (int s = 0; s < kStepsPerOpcode; ++s)
      for (int f = 0; f < 2; ++f)
        if (reached_[s] && programmed_[s][f] && next_[s][f] == step) AppendLocation(out, s, f);
    return out;
  }

  void Check(int step, int flag) {
    const bool here = programmed_[step][flag];
    if (here && !reached_[step])
      Add(step, flag, FindingKind::kDead, ": " + DescribeWord(Word(step, flag)));
    if (!here && reached_[step]) {
      if (programmed_[step][1 - flag]) {
        char head[64];
        std::snprintf(head, sizeof head, ": step %d is programmed for flg %d only; ", step,
                      1 - flag);
        Add(step, flag, FindingKind::kOneFlag, head + Entry(step));
      } else {
        Add(step, flag, FindingKind::kUnprogrammed, ": " + Entry(step));
      }
    }
    if (!here) return;
    const uint32_t driven = DrivenControls(Word(step, flag));
    for (const LintRule& rule : rules_.exclusive) {
      if (std::popcount(driven & rule.bits) < 2) continue;
      Add(step, flag, FindingKind::kExclusive,
          " " + rule.text + ": " + DrivenNames(rule, driven) + " driven together");
    }
    const int next = next_[step][flag];
    for (const LintRule& rule : rules_.notTwice) {
      if (!(driven & rule.bits)) continue;
      std::string also;
      for (int f = 0; f < 2; ++f)
        if (programmed_[next][f] && (DrivenControls(Word(next, f)) & rule.bits))
          AppendLocation(also, next, f);
      if (also.empty()) continue;
      Add(step, flag, FindingKind::kNotTwice,
          " " + rule.text + ": driven here and next at " + also + " (nadr=" + std::to_string(next) + ")");
    }
    if (const Repeat* r = repeat_[step][flag]) Add(step, flag, FindingKind::kTwice, GivenTwice(*r));
  }

  // ": given 2 times, first by record 3, last by record 7; the last word
  // counts, the first differs in nadr=2/7" (or "the first is the same").
  std::string GivenTwice(const Repeat& r) const {
    char head[96];
    std::snprintf(head, sizeof head, ": given %d times, first by record %d, last by record %d; the last word counts, ",
                  r.times, r.firstRecord, r.lastRecord);
    const std::string differs = DescribeDifference(r.firstWord, store_.word[static_cast<std::size_t>(r.address)]);
    return head + (differs.empty() ? "the first is the same" : "the first differs in " + differs);
  }

  uint32_t Word(int step, int flag) const { return store_.word[AddressOf(opcode_, step, flag)]; }

  const Store& store_;
  const int opcode_;
  const LintRules& rules_;
  LintReport& report_;
  bool programmed_[kStepsPerOpcode][2];
  int next_[kStepsPerOpcode][2];
  bool reached_[kStepsPerOpcode] = {};
  const Repeat* repeat_[kStepsPerOpcode][2];
};

}  // namespace

// Cuts names at the commas: "rm,rr" gives "rm", then "rr", where no comma is left and the loop
// ends. An empty piece, as after a trailing comma, is looked up like any other name. Nothing is
// added to rules unless the whole list is accepted.
std::string AddExclusive(LintRules& rules, std::string_view names) {
  LintRule rule;
  rule.text = names;
  for (std::string_view rest = names;;) {
    std::size_t comma = rest.find(',');
    std::string why = AddControl(rule, rest.substr(0, comma));
    if (!why.empty()) return why;
    if (comma == std::string_view::npos) break;
    rest.remove_prefix(comma + 1);
  }
  if (rule.controls.size() < 2) return "needs two controls or more, separated by commas";
  KeepRule(rules.exclusive, std::move(rule));
  return "";
}

// The name is not split, so "rm,rr" is looked up as one name.
std::string AddNotTwice(LintRules& rules, std::string_view name) {
  LintRule rule;
  rule.text = name;
  std::string why = AddControl(rule, name);
  if (why.empty()) KeepRule(rules.notTwice, std::move(rule));
  return why;
}

// Controls are driven at 0, so inverting turns driven into 1, and the mask drops the other fields.
// If the control bits were 0111, the word 1101 would give 0010.
uint32_t DrivenControls(uint32_t word) { return ~word & kControlBits; }

LintReport FindFaults(const Store& store, const LintRules& rules) {
  LintReport report;
  std::vector<const Repeat*> repeatAt(kStoreWords, nullptr);
  for (const Repeat& r : store.repeated) repeatAt[static_cast<std::size_t>(r.address)] = &r;
  for (int opcode = 0; opcode <= static_cast<int>(formats::kInstMask); ++opcode)
    OpcodeLint(store, opcode, rules, repeatAt, report).Run();
  return report;
}

int Lint(const Store& store, const LintRules& rules) {
  LintReport report = FindFaults(store, rules);
  PrintRepeated(store);
  int count[kFindingKinds] = {};
  if (!report.findings.empty()) std::printf("inst step flg finding\n");
  for (const Finding& f : report.findings) {
    PrintLocation(f.address);
    std::printf("%s\n", f.text.c_str());
    ++count[static_cast<int>(f.kind)];
  }
  std::printf("opcodes without step 0: %zu", report.noStepZero.size());
  if (rules.verbose) {
    for (std::size_t i = 0; i < report.noStepZero.size(); ++i)
      std::printf("%s%02X", i % 16 ? " " : "\n  ", report.noStepZero[i]);
    std::putchar('\n');
  } else {
    std::printf(report.noStepZero.empty() ? "\n" : " (-v lists them)\n");
  }
  std::printf("findings: %zu (", report.findings.size());
  for (int k = 0; k < kFindingKinds; ++k) std::printf("%s%s %d", k ? ", " : "", kFindingNames[k], count[k]);
  std::printf(")\n");
  return report.findings.empty() ? kSame : kDiffer;
}

namespace {

std::string LintUnknownOption(std::string_view argument) {
  return "lint: unknown option " + std::string(argument) + "\n" + kUsage;
}

std::string LintMissingValue(char letter) {
  return std::string("lint: -") + letter + " needs " + (letter == 'x' ? "controls" : "a control") + " after it\n" +
         kUsage;
}

// Every argument beginning with "-" before the side is an option of lint.
constexpr common::CommandOptionRules kLintOptions = {"vx:t:", common::CommandOptions::kEveryDash, kTrouble,
                                                     LintUnknownOption, LintMissingValue};

}  // namespace

int LintCommand(int argc, char** argv) {
  LintRules rules;
  const int first = common::ReadCommandOptions(argc, argv, kLintOptions, [&](char option, const char* names) {
    if (option == 'v') {
      rules.verbose = true;
      return;
    }
    const std::string why = option == 'x' ? AddExclusive(rules, names) : AddNotTwice(rules, names);
    if (!why.empty()) Trouble("-%c %s: %s\n", option, names, why.c_str());
  });
  Store store;
  LoadSide("lint", argv + first, argc - first, store);
  return Lint(store, rules);
}

}  // namespace romcheck
