// romcheck dot: the microprogram as a Graphviz graph, one cluster per opcode,
// one node per programmed step and one edge per way out of it.
#pragma once

#include <string>
#include <vector>

#include "romcheck/romcheck.h"

namespace romcheck {

// The graph of the opcodes given (every opcode with a step 0 when none is),
// in opcode order:
// - a node "opXX_sN" for each programmed step N (either flag), its label the
//   step and the fields of its words as show names them (one line when both
//   flags hold one word, else a line for each flag programmed);
// - for each programmed flag an edge to the step nadr names, one edge for
//   both flags when they go to the same place, or, for a word driving wi, to
//   the opcode's node "opXX_next" (the next opcode starts there);
// - a node "opXX_uN" for each step N that an edge names or lint reports
//   unprogrammed, though programmed for neither flag.
// - a node "opXX_entry" with a bold edge into step 0 when step 0 is
//   programmed: it comes first, and step 0's node is labelled the entry.
// What lint reports stands out: a step reached but unprogrammed (its "uN"
// node and the edges into it in red, dashed from a wi word, which lint
// follows along nadr too), a step reached but programmed for one flag only
// (its node in orange, with the flag missing), a step never reached (grey
// and dotted, labelled dead, and so its edges out unless red), so that no
// step reads as an opcode's start but step 0.
std::string DrawStore(const Store& store, const std::vector<int>& opcodes);

// The dot command line from "dot" on (argv[0]): -i opcode as often as
// wanted, then one side.
int DotCommand(int argc, char** argv);

}  // namespace romcheck
