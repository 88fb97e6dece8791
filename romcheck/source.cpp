#include "romcheck/source.h"

#include <cstdio>

namespace romcheck {

namespace {

using formats::FieldOf;
using formats::kNadr;
using formats::kWordFields;

// The column where a statement's comment begins.
constexpr std::size_t kCommentColumn = 48;
// How much of a file name the header shows: the header lines stay well
// inside the length of a line Brevik reads.
constexpr std::size_t kLabelShown = 200;

void Append(std::string& out, const char* format, auto... values) {
  char part[96];
  const int n = std::snprintf(part, sizeof part, format, values...);
  out.append(part, static_cast<std::size_t>(n) < sizeof part ? static_cast<std::size_t>(n) : sizeof part - 1);
}

// The label as a comment can hold it: no line end or other control
// character, and cut to kLabelShown.
std::string CommentText(const std::string& label) {
  std::string text;
  for (char c : label.substr(0, kLabelShown)) text += static_cast<unsigned char>(c) < 0x20 || c == 0x7F ? '?' : c;
  if (label.size() > kLabelShown) text += "...";
  return text;
}

// value in as many hexadecimal digits (upper case) as digits says.
void AppendHex(std::string& out, uint32_t value, int digits) {
  for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += "0123456789ABCDEF"[(value >> shift) & 0xF];
}

constexpr bool FieldValuesBelow100() {
  for (const auto& f : kWordFields)
    if (f.mask >= 100) return false;
  return true;
}
static_assert(FieldValuesBelow100(), "AppendSmall writes two digits at most");

// A field value of the word, in decimal.
void AppendSmall(std::string& out, unsigned value) {
  if (value >= 10) out += static_cast<char>('0' + value / 10);
  out += static_cast<char>('0' + value % 10);
}

// One statement line: a tab, the statement, blanks to the comment column,
// then the records the statement makes.
void Statement(std::string& out, const std::string& statement, const int* addresses, int count, const Store& store) {
  out += '\t';
  out += statement;
  const std::size_t width = 8 + statement.size();
  out.append(width < kCommentColumn ? (kCommentColumn - width + 7) / 8 : 1, '\t');
  out += ';';
  for (int i = 0; i < count; ++i) {
    out += ' ';
    AppendHex(out, static_cast<uint32_t>(addresses[i]), 4);
    out += ' ';
    AppendHex(out, store.word[addresses[i]], 6);
  }
  out += '\n';
}

}  // namespace

std::string SourceOperands(uint32_t word, int step) {
  std::string out;
  auto add = [&](const char* text) {
    if (!out.empty()) out += ' ';
    out += text;
  };
  for (const auto& f : kWordFields) {
    if (f.control) continue;
    const unsigned value = FieldOf(word, f);
    const unsigned reset = &f == &kNadr ? static_cast<unsigned>(step + 1) & kNadr.mask : 0;
    if (value == reset) continue;
    add(f.name);
    out += '=';
    AppendSmall(out, value);
  }
  for (const auto& f : kWordFields)
    if (f.control && FieldOf(word, f) == 0) add(f.name);
  return out;
}

std::string WriteSource(const Store& store) {
  std::string out;
  out.reserve(static_cast<std::size_t>(kStoreWords) * 40);
  out += "; Brevik source of the control store in " + CommentText(store.label) + "\n";
  out += "; written by romcheck source: Brevik assembles it to the same store\n";
  std::vector<int> times(kStoreWords, 0);
  for (const Repeat& r : store.repeated) times[r.address] = r.times;
  auto noteRepeated = [&](int address) {
    if (times[address] > 1)
      Append(out, "; location %04X is given %d times in the object file; the last word counts\n", address,
             times[address]);
  };
  // Where the statements so far have brought inst and adr; a pass begins at 0.
  int inst = 0, adr = 0;
  for (int opcode = 0; opcode <= static_cast<int>(formats::kInstMask); ++opcode) {
    bool first = true;
    for (int step = 0; step < formats::kStepsPerOpcode; ++step) {
      const int a0 = AddressOf(opcode, step, 0), a1 = AddressOf(opcode, step, 1);
      const bool p0 = store.programmed[a0] != 0, p1 = store.programmed[a1] != 0;
      if (!p0 && !p1) continue;
      if (first) {
        out += '\n';
        first = false;
      }
      if (inst != opcode) {
        Append(out, "\tset inst #%02X\n", opcode);
        inst = opcode;
      }
      if (adr != step) {
        Append(out, "\tset adr %d\n", step);
        adr = step;
      }
      noteRepeated(a0);
      noteRepeated(a1);
      const uint32_t w0 = store.word[a0], w1 = store.word[a1];
      if (p0 && p1 && w0 == w1) {
        const std::string operands = SourceOperands(w0, step);
        const int addresses[] = {a0, a1};
        Statement(out, operands.empty() ? "code" : "code " + operands, addresses, 2, store);
      } else if (p0 && p1) {
        std::string operands = SourceOperands(w1, step);
        Statement(out, "if flg=1" + (operands.empty() ? "" : " " + operands), &a1, 1, store);
        operands = SourceOperands(w0, step);
        Statement(out, "else flg=0" + (operands.empty() ? "" : " " + operands), &a0, 1, store);
      } else {
        const int a = p0 ? a0 : a1;
        const std::string operands = SourceOperands(store.word[a], step);
        Statement(out, std::string(p0 ? "code flg=0" : "code flg=1") + (operands.empty() ? "" : " " + operands), &a, 1,
                  store);
      }
      ++adr;
    }
  }
  return out;
}

int Source(const Store& store) {
  const std::string text = WriteSource(store);
  std::fwrite(text.data(), 1, text.size(), stdout);
  return kSame;
}

}  // namespace romcheck
