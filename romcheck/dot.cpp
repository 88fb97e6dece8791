/*
 * Turns a loaded microprogram store into Graphviz text with lint's findings drawn in. DotCommand
 * collects the opcodes and loads the Store, and DrawStore runs FindFaults over it and sorts the
 * findings into one Marks per opcode. An OpcodeGraph then appends one cluster for each chosen
 * opcode to a shared string. Within a cluster the nodes come before the edges, because the first
 * pass over the steps finds out which extra nodes the edges will need.
 */
#include "romcheck/dot.h"

#include <cstdio>
#include <string>
#include <string_view>

#include "common/options.h"
#include "romcheck/lint.h"

namespace romcheck {

namespace {

using formats::FieldOf;
using formats::kStepsPerOpcode;

// The bit of wi, which a word drives at 0: the next opcode starts.
constexpr uint32_t kWiBit = formats::FieldBits(formats::WordFieldNamed("wi"));

// How lint sees one opcode: which locations it reports unprogrammed,
// one-flag or dead.
struct Marks {
  // Indexed by step and then flag. Lint sets this for both flags of a reached step that has no
  // word at all.
  bool unprogrammed[kStepsPerOpcode][2] = {};
  // Set at the flag that is missing, not at the one that is programmed.
  bool oneFlag[kStepsPerOpcode][2] = {};
  bool dead[kStepsPerOpcode][2] = {};
};

class OpcodeGraph {
 public:
  // The prefix keeps node names apart between clusters, since Graphviz node names are global to
  // the graph: step 5 of opcode 3Eh is "op3E_s5".
  OpcodeGraph(const Store& store, int opcode, const Marks& marks, std::string& out)
      : store_(store), opcode_(opcode), marks_(marks), out_(out) {
    std::snprintf(prefix_, sizeof prefix_, "op%02X_", opcode);
  }

  // Works in two passes over the steps. The first writes the programmed nodes and notes in named
  // which other steps need a node; the edges come last, when their ends have been declared with
  // the right look.
  void Draw() {
    Line("  subgraph cluster_%02X {\n    label=\"opcode %02X\";\n", opcode_, opcode_);
    bool any = false, next = false;
    bool named[kStepsPerOpcode] = {};  // steps that an edge or lint names
    const bool entry = Programmed(0, 0) || Programmed(0, 1);
    if (entry) Line("    %sentry [label=\"entry\", shape=plaintext];\n", prefix_);
    for (int step = 0; step < kStepsPerOpcode; ++step) {
      if (!Programmed(step, 0) && !Programmed(step, 1)) {
        // Lint also follows nadr out of words that drive wi, and the branch below does not name
        // those targets. Taking lint's reports here gives the dashed edge from Edges a properly
        // drawn node to point at.
        named[step] |= marks_.unprogrammed[step][0] || marks_.unprogrammed[step][1];
        continue;
      }
      any = true;
      StepNode(step);
      for (int flag = 0; flag < 2; ++flag) {
        if (!Programmed(step, flag)) continue;
        // A programmed target may be named here as well; the loop after this one passes over it
        // because it already has an "s" node.
        if (!(Word(step, flag) & kWiBit))
          next = true;
        else
          named[Nadr(step, flag)] = true;
      }
    }
    for (int step = 0; step < kStepsPerOpcode; ++step)
      if (named[step] && !Programmed(step, 0) && !Programmed(step, 1)) UnprogrammedNode(step);
    if (next) Line("    %snext [label=\"next opcode\", shape=ellipse];\n", prefix_);
    // Happens when an opcode is asked for by number but holds no words. The cluster then still
    // shows something.
    if (!any) Line("    %snone [label=\"nothing programmed\", shape=plaintext];\n", prefix_);
    if (entry) Line("    %sentry -> %ss0 [style=bold];\n", prefix_, prefix_);
    for (int step = 0; step < kStepsPerOpcode; ++step) Edges(step);
    out_ += "  }\n";
  }

 private:
  bool Programmed(int step, int flag) const { return store_.programmed[AddressOf(opcode_, step, flag)] != 0; }
  uint32_t Word(int step, int flag) const { return store_.word[AddressOf(opcode_, step, flag)]; }
  int Nadr(int step, int flag) const { return static_cast<int>(FieldOf(Word(step, flag), formats::kNadr)); }
  // Tests the step as a whole, which is how the "u" nodes and the edges into them are drawn.
  bool Reported(int step) const { return marks_.unprogrammed[step][0] || marks_.unprogrammed[step][1]; }
  // Lint reports both flags of a step dead or neither: a step is reached or not.
  bool Dead(int step) const { return marks_.dead[step][0] || marks_.dead[step][1]; }

  template <typename... Args>
  void Line(const char* format, Args... args) {
    // Output past 255 characters would be cut off, so labels built from DescribeWord are appended
    // to out_ directly and do not pass through here.
    char text[256];
    std::snprintf(text, sizeof text, format, args...);
    out_ += text;
  }

  void StepNode(int step) {
    std::string label = "step " + std::to_string(step);
    if (step == 0) label += ", entry";
    if (Dead(step)) label += ", dead: never reached from step 0";
    // The doubled backslash leaves an escape for Graphviz to read: \n ends a centred line and \l a
    // left-aligned one.
    label += "\\n";
    const bool both = Programmed(step, 0) && Programmed(step, 1);
    bool oneFlag = false;
    // Equal words make the flag irrelevant, so one line without "flg" stands for both.
    if (both && Word(step, 0) == Word(step, 1)) {
      label += DescribeWord(Word(step, 0)) + "\\l";
    } else {
      for (int flag = 0; flag < 2; ++flag) {
        if (Programmed(step, flag)) {
          label += "flg " + std::to_string(flag) + ": " + DescribeWord(Word(step, flag)) + "\\l";
        } else if (marks_.oneFlag[step][flag]) {
          // Reached with this flag missing, so the other flag must be programmed: a step with
          // neither gets no StepNode.
          label += "flg " + std::to_string(flag) + ": unprogrammed, yet reached\\l";
          oneFlag = true;
        } else {
          label += "flg " + std::to_string(flag) + ": unprogrammed\\l";
        }
      }
    }
    out_ += "    ";
    out_ += prefix_;
    out_ += "s" + std::to_string(step) + " [label=\"" + label + "\"";
    // The attributes below cannot clash. Lint reports a missing flag only on reached steps and
    // death only on unreached ones, so color is written once at most. A programmed step 0 counts
    // as reached, so bold never meets dotted.
    if (oneFlag) out_ += ", color=orange, penwidth=2";
    if (step == 0) out_ += ", style=bold";
    if (Dead(step)) out_ += ", style=dotted, color=gray, fontcolor=gray";
    out_ += "];\n";
  }

  void UnprogrammedNode(int step) {
    if (Reported(step)) {
      Line("    %su%d [label=\"step %d\\nunprogrammed, yet reached\", style=dashed, color=red, fontcolor=red, "
           "penwidth=2];\n",
           prefix_, step, step);
    } else {
      Line("    %su%d [label=\"step %d\\nunprogrammed\", style=dashed, color=gray];\n", prefix_, step, step);
    }
  }

  // Where the word of step under flag leads: "next" or "sN"/"uN".
  std::string Target(int step, int flag) const {
    // This test comes first: a word driving wi leaves the opcode whatever its nadr says.
    if (!(Word(step, flag) & kWiBit)) return "next";
    const int to = Nadr(step, flag);
    return (Programmed(to, 0) || Programmed(to, 1) ? "s" : "u") + std::to_string(to);
  }

  void Edge(int step, const std::string& to, const std::string& attributes) {
    out_ += "    ";
    out_ += prefix_;
    out_ += "s" + std::to_string(step) + " -> " + prefix_ + to;
    if (!attributes.empty()) out_ += " [" + attributes + "]";
    out_ += ";\n";
  }

  void Edges(int step) {
    const bool both = Programmed(step, 0) && Programmed(step, 1);
    // Comparing targets alone is not enough. Two wi words both lead to "next", but with nadr 0 and
    // 5 their labels differ, so they need separate edges.
    const bool together = both && Target(step, 0) == Target(step, 1) && Nadr(step, 0) == Nadr(step, 1);
    for (int flag = 0; flag < 2; ++flag) {
      if (!Programmed(step, flag) || (together && flag == 1)) continue;
      const std::string to = Target(step, flag);
      std::string label = together ? "" : "flg " + std::to_string(flag);
      // A nonzero nadr on a wi word is shown on the edge, for example "flg 1, at step 5"; zero is
      // left unsaid.
      if (to == "next" && Nadr(step, flag) != 0)
        label += (label.empty() ? "" : ", ") + std::string("at step ") + std::to_string(Nadr(step, flag));
      std::string attributes;
      if (!label.empty()) attributes = "label=\"" + label + "\"";
      // Red is tested before grey, so a dead step leading to a step that lint reports still gets a
      // red edge.
      if (to[0] == 'u' && Reported(Nadr(step, flag)))
        attributes += (attributes.empty() ? "" : ", ") + std::string("color=red");
      else if (Dead(step))
        attributes += (attributes.empty() ? "" : ", ") + std::string("style=dotted, color=gray");
      Edge(step, to, attributes);
      // Lint follows nadr within the opcode after wi as well: the step it
      // reports unprogrammed is named by a dashed edge.
      if (to == "next" && Reported(Nadr(step, flag))) {
        std::string also = together ? "" : "label=\"flg " + std::to_string(flag) + "\", ";
        Edge(step, "u" + std::to_string(Nadr(step, flag)), also + "color=red, style=dashed");
      }
    }
  }

  // The references are borrowed: store, marks and out must outlive the object, which DrawStore
  // creates and drops within one statement.
  const Store& store_;
  const int opcode_;
  const Marks& marks_;
  std::string& out_;
  // Two hexadecimal digits make "op3E_", five characters and the terminator.
  char prefix_[8];
};

}  // namespace

// Lint runs over the whole store even when few opcodes are drawn. Its other kinds of finding have
// no mark here and are passed over.
std::string DrawStore(const Store& store, const std::vector<int>& opcodes) {
  std::vector<Marks> marks(formats::kInstMask + 1);
  for (const Finding& f : FindFaults(store, LintRules()).findings) {
    Marks& m = marks[static_cast<std::size_t>(OpcodeOf(f.address))];
    if (f.kind == FindingKind::kUnprogrammed) m.unprogrammed[StepOf(f.address)][FlagOf(f.address)] = true;
    if (f.kind == FindingKind::kOneFlag) m.oneFlag[StepOf(f.address)][FlagOf(f.address)] = true;
    if (f.kind == FindingKind::kDead) m.dead[StepOf(f.address)][FlagOf(f.address)] = true;
  }
  // One entry per opcode gives opcode order and drops duplicates: asking for 3Eh, 18h and 3Eh
  // again draws 18h and then 3Eh, once each.
  std::vector<bool> drawn(formats::kInstMask + 1, false);
  if (opcodes.empty()) {
    for (int op = 0; op <= static_cast<int>(formats::kInstMask); ++op)
      drawn[op] = store.programmed[AddressOf(op, 0, 0)] || store.programmed[AddressOf(op, 0, 1)];
  } else {
    // Opcodes index drawn directly, so callers must pass values from 0 to kInstMask. An opcode
    // named here is drawn even without a step 0.
    for (int op : opcodes) drawn[op] = true;
  }
  std::string out =
      "digraph microprogram {\n"
      "  node [shape=box, fontname=\"monospace\", fontsize=10];\n"
      "  edge [fontname=\"monospace\", fontsize=9];\n";
  for (int op = 0; op <= static_cast<int>(formats::kInstMask); ++op)
    if (drawn[op]) OpcodeGraph(store, op, marks[op], out).Draw();
  out += "}\n";
  return out;
}

namespace {

std::string DotUnknownOption(std::string_view argument) {
  return "dot: unknown option " + std::string(argument) + "\n" + kUsage;
}

// The letter goes unused because -i is the one option that takes a value.
std::string DotMissingValue(char) { return std::string("dot: -i needs an opcode after it\n") + kUsage; }

// "-" alone is a name, as the side's files are.
constexpr common::CommandOptionRules kDotOptions = {"i:", common::CommandOptions::kDashAndMore, kTrouble,
                                                    DotUnknownOption, DotMissingValue};

}  // namespace

// Returns kSame whatever lint found. Findings change the drawing and not the exit status, unlike
// the lint command.
int DotCommand(int argc, char** argv) {
  std::vector<int> opcodes;
  const int first = common::ReadCommandOptions(
      argc, argv, kDotOptions, [&](char, const char* opcode) { opcodes.push_back(ParseOpcode(opcode)); });
  Store store;
  LoadSide("dot", argv + first, argc - first, store);
  const std::string graph = DrawStore(store, opcodes);
  std::fwrite(graph.data(), 1, graph.size(), stdout);
  return kSame;
}

}  // namespace romcheck
