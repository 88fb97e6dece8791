// The source of a program's bytes: the runs and items come from the
// decoding (asmcore/decode.h); here the labels they get and the lines.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <unordered_set>
#include <vector>

#include "asmcore/core.h"
#include "tolvodis/tolvodis.h"

namespace tolvodis {

using asmcore::DecodedItem;
using asmcore::Decoding;
using asmcore::InstructionDefinition;

namespace {

constexpr std::uint32_t kSpace = formats::kHexAddressSpace;
constexpr int kLabelColumn = 8;     // where the statement begins
constexpr int kMnemonicWidth = 6;   // the mnemonic's field
constexpr int kCommentColumn = 40;  // where the comment of address and bytes begins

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

// The addresses that want a label: the execution address, each operand's
// target, and with a symbol file each item a symbol names, with the first
// such name that Tolvo can read and the definitions leave free.
struct LabelWishes {
  std::vector<bool> wanted;
  std::vector<std::string> ownName;  // by address; empty without a symbol file
  bool execLabel = false;
};

LabelWishes WishedLabels(const Program& program, const Decoding& decoding,
                         const std::unordered_set<std::string>& taken) {
  const Image& image = *program.image;
  const std::vector<bool>& itemStart = decoding.itemStart;
  LabelWishes wishes;
  wishes.wanted.assign(kSpace, false);
  for (const DecodedItem& item : decoding.items) {
    if (item.instruction < 0) continue;
    const InstructionDefinition& d = (*program.instructions)[static_cast<std::size_t>(item.instruction)];
    const long target = asmcore::OperandTarget(d, image.byte.get(), item.address);
    if (target >= 0 && itemStart[static_cast<std::size_t>(target)]) wishes.wanted[static_cast<std::size_t>(target)] = true;
  }
  if (program.symbols) {
    wishes.ownName.resize(kSpace);
    for (const Symbol& s : *program.symbols) {
      if (!itemStart[s.value] || !wishes.ownName[s.value].empty()) continue;
      if (!IsLabelName(s.name) || taken.count(s.name) != 0) continue;
      wishes.ownName[s.value] = s.name;
      wishes.wanted[s.value] = true;
    }
  }
  wishes.execLabel = image.hasExec && itemStart[image.exec];
  if (wishes.execLabel) wishes.wanted[image.exec] = true;
  return wishes;
}

// The label of each address ("" for none): the symbol's name, "start" at
// the execution address or Lxxxx, while Tolvo's symbol table has room
// beside the definitions' names; the execution address first, then by
// address.
std::vector<std::string> ChooseLabels(const Program& program, const Decoding& decoding) {
  const Image& image = *program.image;
  std::unordered_set<std::string> taken(program.reservedNames->begin(), program.reservedNames->end());
  const LabelWishes wishes = WishedLabels(program, decoding, taken);
  long room = asmcore::kSymbolSlots - static_cast<long>(program.reservedNames->size());
  std::vector<std::string> label(kSpace);
  auto give = [&](std::uint32_t a) {
    if (room <= 0 || !label[a].empty()) return;
    std::string name;
    if (program.symbols && !wishes.ownName[a].empty() && taken.count(wishes.ownName[a]) == 0) {
      name = wishes.ownName[a];
    } else if (wishes.execLabel && a == image.exec && taken.count("start") == 0) {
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
  if (wishes.execLabel) give(image.exec);
  for (std::uint32_t a = 0; a < kSpace; ++a) {
    if (wishes.wanted[a]) give(a);
  }
  return label;
}

// The lines of the source, appended to source: the header, the include
// line, and each run of items under its org.
class SourceWriter {
 public:
  SourceWriter(const Program& program, const std::vector<std::string>& label, std::string& source)
      : instructions_(*program.instructions), byte_(program.image->byte.get()), label_(label), source_(source) {}

  // The header's lines, each a comment that Tolvo reads as one line
  // (control characters shown as '?', a longer line cut).
  void Header(const std::string& header) {
    for (std::size_t at = 0; at < header.size();) {
      std::size_t end = header.find('\n', at);
      if (end == std::string::npos) end = header.size();
      std::string comment = "; " + header.substr(at, end - at);
      if (end > at && header[at] == ';') comment.erase(0, 2);
      comment.resize(std::min<std::size_t>(comment.size(), kSourceLineMax));
      for (char& c : comment) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) c = '?';
      }
      Line(comment);
      at = end + 1;
    }
  }

  void Line(const std::string& text) {
    source_ += text;
    source_ += '\n';
  }

  // The org of a run and its items, items[first] to items[last - 1].
  void Run(const std::vector<DecodedItem>& items, std::size_t first, std::size_t last) {
    Line(std::string(kLabelColumn, ' ') + "org " + Hex4(items[first].address));
    for (std::size_t i = first; i < last;) {
      if (items[i].instruction >= 0) {
        Instruction(items[i]);
        ++i;
      } else {
        i = Bytes(items, i, last);
      }
    }
  }

 private:
  // Starts the line of address with its label.
  void Begin(std::uint16_t address) {
    line_ = label_[address];
    if (line_.size() < kLabelColumn) {
      line_.resize(kLabelColumn, ' ');
    } else {
      line_ += ' ';
    }
  }

  // Ends the line with the comment of its address and count bytes.
  void Finish(std::uint16_t address, int count) {
    if (static_cast<int>(line_.size()) < kCommentColumn) line_.resize(kCommentColumn, ' ');
    char text[16];
    std::snprintf(text, sizeof text, " ; %04X ", static_cast<unsigned>(address));
    line_ += text;
    for (int i = 0; i < count; ++i) {
      std::snprintf(text, sizeof text, " %02X", byte_[static_cast<std::uint16_t>(address + i)]);
      line_ += text;
    }
    Line(line_);
  }

  // The mnemonic, padded to its field, and the operand: an absolute byte
  // as a number, an address as its label where it has one.
  void Instruction(const DecodedItem& item) {
    const InstructionDefinition& d = instructions_[static_cast<std::size_t>(item.instruction)];
    Begin(item.address);
    line_ += d.name;
    if (d.operandSize > 0) {
      if (d.name.size() < kMnemonicWidth) line_.resize(line_.size() + kMnemonicWidth - d.name.size(), ' ');
      line_ += ' ';
      if (d.operandSize == 1 && !d.relative) {
        line_ += Hex2(byte_[static_cast<std::uint16_t>(item.address + 1)]);
      } else {
        const long target = asmcore::OperandTarget(d, byte_, item.address);
        const std::string& name = label_[static_cast<std::size_t>(target)];
        line_ += name.empty() ? Hex4(static_cast<unsigned>(target)) : name;
      }
    }
    Finish(item.address, item.length);
  }

  // A db line from items[i]: the bytes up to the next instruction, the next
  // label or a full line; answers the index after them.
  std::size_t Bytes(const std::vector<DecodedItem>& items, std::size_t i, std::size_t last) {
    const std::uint16_t address = items[i].address;
    Begin(address);
    line_ += "db";
    line_.resize(line_.size() + kMnemonicWidth - 2, ' ');
    line_ += ' ';
    int count = 0;
    while (i < last && items[i].instruction < 0 && count < kDbBytesPerLine &&
           (count == 0 || label_[items[i].address].empty())) {
      if (count > 0) line_ += ", ";
      line_ += Hex2(byte_[items[i].address]);
      ++count;
      ++i;
    }
    Finish(address, count);
    return i;
  }

  const asmcore::InstructionTable& instructions_;
  const std::uint8_t* byte_;
  const std::vector<std::string>& label_;
  std::string& source_;
  std::string line_;
};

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

bool Disassemble(const Program& program, std::string& source, std::string& why) {
  const std::string include = std::string(kLabelColumn, ' ') + "include \"" + program.definitionsName + "\"";
  if (program.definitionsName.find_first_of("\"\n") != std::string::npos || include.size() > kSourceLineMax) {
    why = "the definitions' name cannot stand in Tolvo's include line (a quote, a line feed, or longer than " +
          std::to_string(kSourceLineMax) + " characters with the line)";
    return false;
  }
  const Decoding decoding =
      asmcore::Decode(*program.instructions, {program.image->byte.get(), program.image->present.get()});
  const std::vector<std::string> label = ChooseLabels(program, decoding);
  source.clear();
  SourceWriter writer(program, label, source);
  writer.Header(program.header);
  writer.Line(include);
  const std::vector<std::size_t>& runStarts = decoding.runStarts;
  for (std::size_t r = 0; r < runStarts.size(); ++r) {
    writer.Run(decoding.items, runStarts[r], r + 1 < runStarts.size() ? runStarts[r + 1] : decoding.items.size());
  }
  return true;
}

}  // namespace tolvodis
