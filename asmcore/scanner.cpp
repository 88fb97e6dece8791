// The line scanner and the evaluator of "+"/"-" expressions, with the
// character classes and number syntax of each statement language.
#include <cstddef>
#include <cstdio>
#include <string>

#include "asmcore/core_internal.h"
#include "common/hex_digit.h"

namespace asmcore {

namespace {

struct ClassTable {
  uint8_t bits[256] = {};
  constexpr ClassTable(const char* blanks, const char* delimiters) {
    for (const char* p = blanks; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kBlankClass;
    for (const char* p = delimiters; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kDelimiterClass;
    for (const char* p = kStatementEnds; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kStatementEndClass;
    bits[0] |= kStatementEndClass | kDelimiterClass;  // NUL ends every statement and word
  }
};

// Bytes 0x80 to 0xFF are in no class: ordinary word characters.
constexpr ClassTable kTolvoClasses("\t\n ,:", "\t\n\x1a #+,-:;");
constexpr ClassTable kBrevikClasses("\t\n ", "\t\n\x1a #+-;=");

// The first character from p on that is not a blank of the table.
const char* SkipBlanksFrom(const uint8_t* classes, const char* p) {
  while (classes[static_cast<uint8_t>(*p)] & kBlankClass) ++p;
  return p;
}

// Value of each byte as a hexadecimal digit (common::HexDigitValue, kept
// as a table for the scanner's inner loop); kNoDigit for every other byte.
constexpr uint8_t kNoDigit = 0xFF;
struct HexTable {
  uint8_t value[256] = {};
  constexpr HexTable() {
    for (int c = 0; c < 256; ++c) {
      const int digit = common::HexDigitValue(static_cast<char>(c));
      value[c] = digit < 0 ? kNoDigit : static_cast<uint8_t>(digit);
    }
  }
};
constexpr HexTable kHex;

// Converts the leading digits of text in Base (10 or 16), modulo 65536.
// Answers how many characters were taken (0 when there is no digit).
template <unsigned Base>
std::size_t LeadingNumber(const char* text, uint16_t& value) {
  // Unsigned, so it wraps modulo 2^32, of which 65536 is a divisor: its
  // low 16 bits are the number's, with no cut per digit.
  unsigned v = 0;
  std::size_t i = 0;
  for (;; ++i) {
    const unsigned d = Base == 16 ? kHex.value[static_cast<uint8_t>(text[i])]
                                  : static_cast<unsigned>(text[i] - '0');
    if (Base == 16 ? d == kNoDigit : d > 9) break;
    v = v * Base + d;
  }
  value = static_cast<uint16_t>(v);
  return i;
}

// v written as a number: decimal, or hexadecimal between prefix and suffix
// ("#", "0x", "h"); one with "h" alone begins with a decimal digit.
std::string NumberText(bool hex, const char* prefix, const char* suffix, uint16_t v) {
  char text[16];
  if (!hex) {
    std::snprintf(text, sizeof text, "%u", static_cast<unsigned>(v));
  } else {
    char digits[8];
    std::snprintf(digits, sizeof digits, "%X", static_cast<unsigned>(v));
    const bool zeroFirst = *prefix == '\0' && !IsDigit(digits[0]);
    std::snprintf(text, sizeof text, "%s%s%s%s", prefix, zeroFirst ? "0" : "", digits, suffix);
  }
  return text;
}

// Warns at column when the count digits of Base at digits, a number
// written as prefix, the digits and suffix, stand for more than 65535, which
// is cut to v. Only numbers of five digits or more are looked at again.
template <unsigned Base>
[[gnu::cold, gnu::noinline]] void WarnIfNumberCut(const char* digits, std::size_t count, int column, const char* prefix,
                                                 const char* suffix, uint16_t v) {
  unsigned long whole = 0;
  std::size_t i = 0;
  for (; i < count && whole <= 0xFFFFu; ++i)
    whole = whole * Base + (Base == 16 ? kHex.value[static_cast<uint8_t>(digits[i])] : digits[i] - '0');
  if (whole <= 0xFFFFu) return;
  WarnAt(Warning::kNumberCut, column, "'%s%.*s%s' is above 65535; %s is assembled", prefix, static_cast<int>(count),
         digits, suffix, NumberText(Base == 16, prefix, suffix, v).c_str());
}

// The number-cut warning of a Tolvo number whose digits of Base are at text
// (the token, or the token after its "0x"), length long, read as v;
// hashColumn: where its "#" is written, -1 when it has none and is written
// where the token is. The number's way of writing is taken from the token
// here, off the path of every number.
template <unsigned Base>
[[gnu::cold, gnu::noinline]] void WarnIfTolvoNumberCut(const char* text, std::size_t length, int hashColumn,
                                                      uint16_t v) {
  const bool hash = hashColumn >= 0;
  const bool hexPrefix = text != core.token;  // its "0x" passed over
  const char* prefix = hash ? (hexPrefix ? "#0x" : "#") : (hexPrefix ? "0x" : "");
  WarnIfNumberCut<Base>(text, length, hash ? hashColumn : core.reader.tokenColumn, prefix,
                        Base == 16 && !hash ? "h" : "", v);
}

// Tolvo's numbers of length characters: digits of Base and nothing else
// (the caller has taken off an "h"), else error 7. Hexadecimal text may
// start with 0x or 0X. hashColumn: where the "#" before the number is
// written, -1 for none (a hexadecimal number then ended in "h").
// Inlined, as it was before its warning: it is read for every number.
template <unsigned Base>
[[gnu::always_inline]] inline uint16_t StrictNumber(const char* text, std::size_t length, int hashColumn = -1) {
  if (Base == 16 && length > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      kHex.value[static_cast<uint8_t>(text[2])] != kNoDigit) {
    text += 2;
    length -= 2;
  }
  uint16_t v;
  if (length == 0 || LeadingNumber<Base>(text, v) != length) ReportBadNumber(hashColumn >= 0);
  if (length > 4 && WarningOn(Warning::kNumberCut)) WarnIfTolvoNumberCut<Base>(text, length, hashColumn, v);
  return v;
}

// The value of the name in the token, found at slot; a name not (yet)
// defined counts 0 in pass 1 and is error 1 in pass 2.
uint16_t SlotTerm(int slot) {
  if (slot == kNotFound) {
    if (core.pass == 2) ReportNotDefined();
    return 0;
  }
  return static_cast<uint16_t>(Slot(slot).value);
}

uint16_t NameTerm() { return SlotTerm(FindToken()); }

bool TokenIsHash() { return core.tokenLength == 1 && core.token[0] == '#'; }

// NameTerm for an expression's first term that is the token "-", the
// keyword: when a number or a name is written right after it, warns
// (minus) that the two are read apart. Rare, so out of line; the slot of
// "-" is known, so that the hot paths keep the only lookups of a token.
[[gnu::cold, gnu::noinline]] uint16_t LeadingMinusTerm() {
  const uint16_t v = SlotTerm(core.minusSlot);
  if (WarningOn(Warning::kMinus)) {
    const std::string text = LeadingMinusText();
    if (!text.empty()) WarnAt(Warning::kMinus, core.reader.tokenColumn, "%s", text.c_str());
  }
  return v;
}

// NameTerm, or for an expression's first term (first) LeadingMinusTerm
// when the token is "-": c is the token's first character, which the term
// has read already, so only a name beginning with "-" looks at its length.
inline uint16_t NameOrMinusTerm(bool first, char c) {
  if (first && c == '-' && core.tokenLength == 1) [[unlikely]]
    return LeadingMinusTerm();
  return NameTerm();
}

// A name, "#" and hexadecimal digits, decimal digits, or hexadecimal digits
// ending in "h"/"H" that begin with a decimal digit. first: the
// expression's first term.
uint16_t TolvoTerm(bool first) {
  NextToken();
  if (TokenIsHash()) {
    const int hashColumn = core.reader.tokenColumn;
    NextToken();
    return StrictNumber<16>(core.token, static_cast<std::size_t>(core.tokenLength), hashColumn);
  }
  const char* t = core.token;
  if (!IsDigit(t[0])) return NameOrMinusTerm(first, t[0]);
  const std::size_t length = static_cast<std::size_t>(core.tokenLength);
  const char last = t[length - 1];
  if (IsDigit(last)) return StrictNumber<10>(t, length);
  if (last == 'h' || last == 'H') return StrictNumber<16>(t, length - 1);
  ReportBadNumber(false);
}

// Brevik reads a number's leading digits and passes over the characters
// after them: warns of the number in the token ("10h"; hash: after "#"),
// written at column, whose digits read give v.
[[gnu::cold, gnu::noinline]] void WarnNumberSuffix(int column, bool hash, uint16_t v) {
  const char* t = core.token;
  const std::size_t length = static_cast<std::size_t>(core.tokenLength);
  // Hexadecimal digits ending in "h", as Tolvo writes them: Brevik's way.
  std::string hint;
  if (!hash && length > 1 && (t[length - 1] == 'h' || t[length - 1] == 'H')) {
    uint16_t hex;
    if (LeadingNumber<16>(t, hex) == length - 1)
      hint = "; for a hexadecimal number write #" + std::string(t, length - 1);
  }
  char value[16];
  std::snprintf(value, sizeof value, hash ? "#%X" : "%u", static_cast<unsigned>(v));
  WarnAt(Warning::kNumberSuffix, column, "'%s%s' is read as %s: the characters after its digits are passed over%s",
         hash ? "#" : "", t, value, hint.c_str());
}

uint16_t BrevikTerm(bool first) {
  NextToken();
  uint16_t v = 0;
  if (TokenIsHash()) {
    const int column = core.reader.tokenColumn;
    NextToken();
    const std::size_t taken = LeadingNumber<16>(core.token, v);
    if (taken == 0) ReportBadNumber(true);
    if (taken > 4 && WarningOn(Warning::kNumberCut)) WarnIfNumberCut<16>(core.token, taken, column, "#", "", v);
    if (taken != static_cast<std::size_t>(core.tokenLength) && WarningOn(Warning::kNumberSuffix))
      WarnNumberSuffix(column, true, v);
    return v;
  }
  if (!IsDigit(core.token[0])) return NameOrMinusTerm(first, core.token[0]);
  const std::size_t taken = LeadingNumber<10>(core.token, v);
  if (taken > 4 && WarningOn(Warning::kNumberCut))
    WarnIfNumberCut<10>(core.token, taken, core.reader.tokenColumn, "", "", v);
  if (taken != static_cast<std::size_t>(core.tokenLength) && WarningOn(Warning::kNumberSuffix))
    WarnNumberSuffix(core.reader.tokenColumn, false, v);
  return v;
}

}  // namespace

const uint8_t* ClassesOf(Dialect dialect) {
  return dialect == Dialect::kTolvo ? kTolvoClasses.bits : kBrevikClasses.bits;
}

void NextToken() {
  // Works on local copies of the table and a pointer into the line: every
  // store through a char may alias the core, which would make the compiler
  // reload both per character.
  const uint8_t* classes = core.classes;
  const char* text = core.reader.lineText;
  const char* word = SkipBlanksFrom(classes, text + core.reader.column);
  core.reader.tokenColumn = static_cast<int>(word - text);
  char* token = core.token;
  uint16_t h = 0;
  std::size_t n = 0;
  if (!(classes[static_cast<uint8_t>(word[0])] & kStatementEndClass)) {
    // The first character is taken even when it is a delimiter ("#", "+").
    token[0] = word[0];
    h = HashStep(h, word[0]);
    n = 1;
    if (!(classes[static_cast<uint8_t>(word[0])] & kDelimiterClass)) {
      for (char c; !(classes[static_cast<uint8_t>(c = word[n])] & kDelimiterClass); ++n) {
        token[n] = c;
        h = HashStep(h, c);
      }
    }
  }
  token[n] = '\0';
  core.tokenHash = h;
  core.tokenLength = static_cast<int>(n);
  core.reader.column = static_cast<int>(SkipBlanksFrom(classes, word + n) - text);
}

namespace {

// A term; first: the expression's first, which warns of a leading minus.
uint16_t EvaluateTermOf(bool first) {
  return core.assembler->dialect == Dialect::kTolvo ? TolvoTerm(first) : BrevikTerm(first);
}

}  // namespace

uint16_t EvaluateTerm() { return EvaluateTermOf(false); }

std::string LeadingMinusText() {
  const SourceReader& r = core.reader;
  if (core.token[0] != '-' || core.tokenLength != 1) return std::string();
  const char* after = r.lineText + r.tokenColumn + 1;
  const bool hash = after[0] == '#';
  std::size_t n = hash ? 1 : 0;
  while (!(core.classes[static_cast<uint8_t>(after[n])] & kDelimiterClass)) ++n;
  if (n == (hash ? 1u : 0u)) return std::string();  // "- 1", "--1", "-" alone: nothing glued to it
  const std::string word(after, n);
  // The negative value, for a number written in decimal, after "#" or
  // (Tolvo) ending in "h".
  std::string exact;
  uint16_t v = 0;
  const char* digits = after + (hash ? 1 : 0);
  std::size_t digitCount = n - (hash ? 1 : 0);
  const bool suffix = !hash && IsTolvo() && digitCount > 1 && IsDigit(digits[0]) &&
                      (digits[digitCount - 1] == 'h' || digits[digitCount - 1] == 'H');
  if (suffix) --digitCount;
  if (hash || suffix ? LeadingNumber<16>(digits, v) == digitCount : LeadingNumber<10>(digits, v) == digitCount) {
    char text[16];
    const unsigned negative = static_cast<uint16_t>(0u - v);
    std::snprintf(text, sizeof text, IsTolvo() ? "0%04Xh" : "#%04X", negative);
    exact = std::string(" or ") + text;
  }
  return "'-" + word + "' is read as the keyword '-' (value 0) and a separate " + word + "; write 0-" + word + exact;
}

std::string WrittenFrom(int column) {
  const char* text = core.reader.lineText;
  int end = core.reader.column;
  while (end > column && IsBlank(text[end - 1])) --end;
  return std::string(text + column, static_cast<std::size_t>(end > column ? end - column : 0));
}

std::string InRadixOfFirstNumber(int column, uint16_t v) {
  const std::string written = WrittenFrom(column);
  const char* p = written.c_str();
  auto delimiter = [](char c) { return (core.classes[static_cast<uint8_t>(c)] & kDelimiterClass) != 0; };
  bool hash = false;  // the word follows a "#"
  while (*p) {
    if (delimiter(*p)) {
      hash = *p == '#';
      ++p;
      continue;
    }
    std::size_t n = 0;
    while (!delimiter(p[n])) ++n;
    if (hash || IsDigit(p[0])) {
      const bool hexPrefix = IsTolvo() && n > 2 && p[0] == '0' && (p[1] == 'x' || p[1] == 'X');
      const char* prefix = hash ? (hexPrefix ? "#0x" : "#") : (hexPrefix ? "0x" : "");
      const bool suffix = IsTolvo() && !hash && (p[n - 1] == 'h' || p[n - 1] == 'H');
      return NumberText(hash || suffix, prefix, suffix ? "h" : "", v);
    }
    hash = false;
    p += n;
  }
  return NumberText(false, "", "", v);
}

uint16_t EvaluateExpression() {
  // The first term warns of a leading minus: it is the keyword "-" exactly
  // when its token is "-", a name (a delimiter makes a token of its own, and
  // "#" followed by "-" is no number).
  uint16_t v = EvaluateTermOf(true);
  for (;;) {
    // "+" and "-" are delimiters: the next token is one of them exactly when
    // the next character is, and it then names the operator's keyword. So the
    // operator is found without reading a token and looking it up. The term
    // ended with NextToken, which has skipped the blanks after it.
    const char c = CurrentChar();
    const bool plus = c == '+' && core.plusSlot != kNotFound;
    const bool minus = c == '-' && core.minusSlot != kNotFound;
    if (!plus && !minus) return v;
    ++core.reader.column;
    uint16_t term = EvaluateTermOf(false);
    v = static_cast<uint16_t>(plus ? v + term : v - term);
  }
}

}  // namespace asmcore
