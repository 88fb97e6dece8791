// The source of a program's bytes: runs, items (instructions and db bytes),
// labels, lines.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "asmcore/core.h"
#include "tolvodis/tolvodis.h"

namespace tolvodis {

using asmcore::InstructionDefinition;
using asmcore::InstructionTable;

namespace {

constexpr std::uint32_t kSpace = formats::kHexAddressSpace;
constexpr int kLabelColumn = 8;     // where the statement begins
constexpr int kMnemonicWidth = 6;   // the mnemonic's field
constexpr int kCommentColumn = 40;  // where the comment of address and bytes begins

// One line of the source: an instruction, or db bytes that begin none (or
// whose instruction the run cuts).
struct Item {
  std::uint16_t address;
  int length;
  int instruction;  // index into the table, -1 for db
};

std::string Hex2(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0%02Xh", v & 0xFFu);
  return text;
}

std::string Hex4(unsigned v) {
  char text[8];
  std::snprintf(text, sizeof text, "0%04Xh", v & 0xFFFFu);
  return text;
}

// Whether Tolvo reads name as one label token that a term can name: at
// most kLabelNameMax characters, not beginning with a digit, and none of
// the characters that end a token or a statement, nor a control character.
bool IsLabelName(const std::string& name) {
  if (name.empty() || name.size() > static_cast<std::size_t>(asmcore::kLabelNameMax)) return false;
  if (name[0] >= '0' && name[0] <= '9') return false;
  for (unsigned char c : name) {
    if (c < 0x20 || c == 0x7F || std::strchr(" #+,-:;\"", c) != nullptr) return false;
  }
  return true;
}

const char* ModeWords(const InstructionDefinition& d) { return d.relative ? ", relative" : ""; }

// The address an operand points at, when it is an address: a word operand,
// or a relative byte; -1 for an absolute byte or no operand.
long OperandTarget(const InstructionDefinition& d, const Image& image, std::uint16_t at) {
  const std::uint8_t* b = image.byte.get();
  auto next = [&](int i) { return b[static_cast<std::uint16_t>(at + i)]; };
  const std::uint16_t after = static_cast<std::uint16_t>(at + 1 + d.operandSize);
  if (d.operandSize == 2) {
    const std::uint16_t word = static_cast<std::uint16_t>(next(1) | (next(2) << 8));
    return d.relative ? static_cast<std::uint16_t>(after + word) : word;
  }
  if (d.operandSize == 1 && d.relative) {
    const int distance = static_cast<std::int8_t>(next(1));
    return static_cast<std::uint16_t>(after + distance);
  }
  return -1;
}

}  // namespace

void ResetImage(Image& image) {
  if (!image.byte) image.byte = std::make_unique<std::uint8_t[]>(kSpace);
  if (!image.present) image.present = std::make_unique<bool[]>(kSpace);
  std::memset(image.byte.get(), 0, kSpace);
  std::memset(image.present.get(), 0, kSpace * sizeof(bool));
  image.hasExec = false;
  image.exec = image.loadAddress = 0;
  image.size = 0;
}

OpcodeTable BuildOpcodeTable(const InstructionTable& instructions, std::vector<std::string>* conflicts) {
  OpcodeTable table;
  std::fill(std::begin(table.instruction), std::end(table.instruction), -1);
  for (std::size_t i = 0; i < instructions.size(); ++i) {
    const InstructionDefinition& d = instructions[i];
    int& slot = table.instruction[d.opcode & 0xFFu];
    if (slot < 0) {
      slot = static_cast<int>(i);
      continue;
    }
    const InstructionDefinition& first = instructions[static_cast<std::size_t>(slot)];
    if (conflicts && (first.operandSize != d.operandSize || first.relative != d.relative)) {
      char line[160];
      std::snprintf(line, sizeof line, "opcode %02X: %s (size %d%s) and %s (size %d%s) differ; %s is taken",
                    d.opcode & 0xFFu, first.name.c_str(), first.operandSize, ModeWords(first), d.name.c_str(),
                    d.operandSize, ModeWords(d), first.name.c_str());
      conflicts->push_back(line);
    }
  }
  return table;
}

bool Disassemble(const Program& program, std::string& source, std::string& why) {
  const Image& image = *program.image;
  const InstructionTable& instructions = *program.instructions;
  const OpcodeTable opcodes = BuildOpcodeTable(instructions, nullptr);
  const bool* present = image.present.get();
  const std::uint8_t* byte = image.byte.get();

  const std::string include = std::string(kLabelColumn, ' ') + "include \"" + program.definitionsName + "\"";
  if (program.definitionsName.find_first_of("\"\n") != std::string::npos || include.size() > kSourceLineMax) {
    why = "the definitions' name cannot stand in Tolvo's include line (a quote, a line feed, or longer than " +
          std::to_string(kSourceLineMax) + " characters with the line)";
    return false;
  }

  // The items, run by run; a run is a stretch of given addresses.
  std::vector<Item> items;
  std::vector<std::uint32_t> runStarts;  // index into items where each run begins
  std::vector<bool> itemStart(kSpace, false);
  for (std::uint32_t a = 0; a < kSpace;) {
    if (!present[a]) {
      ++a;
      continue;
    }
    std::uint32_t end = a;
    while (end < kSpace && present[end]) ++end;
    runStarts.push_back(static_cast<std::uint32_t>(items.size()));
    while (a < end) {
      const int index = opcodes.instruction[byte[a]];
      int length = 1;
      if (index >= 0) {
        length = 1 + instructions[static_cast<std::size_t>(index)].operandSize;
        if (a + static_cast<std::uint32_t>(length) > end) length = -1;  // cut by the run's end
      }
      if (index >= 0 && length > 0) {
        items.push_back({static_cast<std::uint16_t>(a), length, index});
      } else {
        items.push_back({static_cast<std::uint16_t>(a), 1, -1});
        length = 1;
      }
      itemStart[a] = true;
      a += static_cast<std::uint32_t>(length);
    }
  }

  // The addresses that get a label: the execution address, each operand's
  // target, and with a symbol file each item a symbol names.
  std::vector<bool> wanted(kSpace, false);
  for (const Item& item : items) {
    if (item.instruction < 0) continue;
    const long target = OperandTarget(instructions[static_cast<std::size_t>(item.instruction)], image, item.address);
    if (target >= 0 && itemStart[static_cast<std::size_t>(target)]) wanted[static_cast<std::size_t>(target)] = true;
  }
  std::vector<std::string> ownName(program.symbols ? kSpace : 0);
  std::unordered_set<std::string> taken(program.reservedNames->begin(), program.reservedNames->end());
  if (program.symbols) {
    for (const Symbol& s : *program.symbols) {
      if (!itemStart[s.value] || !ownName[s.value].empty()) continue;
      if (!IsLabelName(s.name) || taken.count(s.name) != 0) continue;
      ownName[s.value] = s.name;
      wanted[s.value] = true;
    }
  }
  const bool execLabel = image.hasExec && itemStart[image.exec];
  if (execLabel) wanted[image.exec] = true;

  // Names, while Tolvo's symbol table has room beside the definitions'.
  long room = asmcore::kSymbolSlots - static_cast<long>(program.reservedNames->size());
  std::vector<std::string> label(kSpace);
  auto give = [&](std::uint32_t a) {
    if (room <= 0 || !label[a].empty()) return;
    std::string name;
    if (program.symbols && !ownName[a].empty() && taken.count(ownName[a]) == 0) {
      name = ownName[a];
    } else if (execLabel && a == image.exec && taken.count("start") == 0) {
      name = "start";
    } else {
      char text[8];
      std::snprintf(text, sizeof text, "L%04X", static_cast<unsigned>(a));
      name = text;
      if (taken.count(name) != 0) return;
    }
    taken.insert(name);
    label[a] = std::move(name);
    --room;
  };
  if (execLabel) give(image.exec);
  for (std::uint32_t a = 0; a < kSpace; ++a) {
    if (wanted[a]) give(a);
  }

  // The lines: the header's, each a comment that Tolvo reads as one line
  // (control characters shown as '?', a longer line cut).
  source.clear();
  for (std::size_t at = 0; at < program.header.size();) {
    std::size_t end = program.header.find('\n', at);
    if (end == std::string::npos) end = program.header.size();
    std::string comment = "; " + program.header.substr(at, end - at);
    if (end > at && program.header[at] == ';') comment.erase(0, 2);
    comment.resize(std::min<std::size_t>(comment.size(), kSourceLineMax));
    for (char& c : comment) {
      if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
    }
    source += comment;
    source += '\n';
    at = end + 1;
  }
  source += include;
  source += '\n';
  std::string line;
  auto finish = [&](std::uint16_t address, int count) {
    if (static_cast<int>(line.size()) < kCommentColumn) line.resize(kCommentColumn, ' ');
    char text[16];
    std::snprintf(text, sizeof text, " ; %04X ", static_cast<unsigned>(address));
    line += text;
    for (int i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, " %02X", byte[static_cast<std::uint16_t>(address + i)]);
      line += text;
    }
    source += line;
    source += '\n';
  };
  auto begin = [&](std::uint16_t address) {
    line = label[address];
    if (line.size() < kLabelColumn) {
      line.resize(kLabelColumn, ' ');
    } else {
      line += ' ';
    }
  };
  auto operandText = [&](long target, std::string number) {
    if (target >= 0 && !label[static_cast<std::size_t>(target)].empty()) return label[static_cast<std::size_t>(target)];
    return number;
  };
  for (std::size_t r = 0; r < runStarts.size(); ++r) {
    const std::size_t first = runStarts[r];
    const std::size_t last = r + 1 < runStarts.size() ? runStarts[r + 1] : items.size();
    line = std::string(kLabelColumn, ' ') + "org " + Hex4(items[first].address);
    source += line;
    source += '\n';
    for (std::size_t i = first; i < last;) {
      const Item& item = items[i];
      begin(item.address);
      if (item.instruction >= 0) {
        const InstructionDefinition& d = instructions[static_cast<std::size_t>(item.instruction)];
        line += d.name;
        if (d.operandSize > 0) {
          if (d.name.size() < kMnemonicWidth) line.resize(line.size() + kMnemonicWidth - d.name.size(), ' ');
          line += ' ';
          const std::uint8_t* b = byte;
          auto next = [&](int k) { return b[static_cast<std::uint16_t>(item.address + k)]; };
          const long target = OperandTarget(d, image, item.address);
          if (d.operandSize == 1 && !d.relative) {
            line += Hex2(next(1));
          } else {
            line += operandText(target, Hex4(static_cast<unsigned long>(target)));
          }
        }
        finish(item.address, item.length);
        ++i;
        continue;
      }
      // db: the bytes up to the next instruction, the next label or a full line.
      line += "db";
      line.resize(line.size() + kMnemonicWidth - 2, ' ');
      line += ' ';
      int count = 0;
      while (i < last && items[i].instruction < 0 && count < kDbBytesPerLine &&
             (count == 0 || label[items[i].address].empty())) {
        if (count > 0) line += ", ";
        line += Hex2(byte[items[i].address]);
        ++count;
        ++i;
      }
      finish(item.address, count);
    }
  }
  return true;
}

}  // namespace tolvodis
