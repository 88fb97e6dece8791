// The line scanner and the evaluator of "+"/"-" expressions, with the
// character classes and number syntax of each statement language.
#include <cstring>

#include "asmcore/core.h"

namespace asmcore {

namespace {

struct ClassTable {
  uint8_t bits[256] = {};
  constexpr ClassTable(const char* blanks, const char* delimiters) {
    for (const char* p = blanks; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kBlankClass;
    for (const char* p = delimiters; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kDelimiterClass;
    for (uint8_t c : {uint8_t{0}, uint8_t{'\n'}, uint8_t{26}, uint8_t{';'}})
      bits[c] |= kStatementEndClass;
    bits[0] |= kDelimiterClass;  // NUL ends every word
  }
};

// Bytes 0x80 to 0xFF are in no class: ordinary word characters.
constexpr ClassTable kProgramClasses("\t\n ,:", "\t\n\x1a #+,-:;");
constexpr ClassTable kMicroClasses("\t\n ", "\t\n\x1a #+-;=");

// The loops work on a local table and column: every store through a char
// may alias the core, so the compiler would reload both per character.
int SkipBlanksFrom(const uint8_t* classes, const char* text, int column) {
  while (classes[static_cast<uint8_t>(text[column])] & kBlankClass) ++column;
  return column;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Converts the leading digits of text in base 10 or 16, modulo 65536.
// Answers how many characters were taken (0 when there is no digit).
std::size_t LeadingNumber(const char* text, int base, uint16_t& value) {
  unsigned v = 0;
  std::size_t i = 0;
  for (;; ++i) {
    int d = base == 16 ? HexDigit(text[i]) : (IsDigit(text[i]) ? text[i] - '0' : -1);
    if (d < 0) break;
    v = (v * static_cast<unsigned>(base) + static_cast<unsigned>(d)) & 0xFFFFu;
  }
  value = static_cast<uint16_t>(v);
  return i;
}

// Tolvo's hexadecimal text: optional 0x/0X, then digits and nothing else.
uint16_t StrictHex(const char* text) {
  if (text[0] == '0' && (text[1] == 'x' || text[1] == 'X') && HexDigit(text[2]) >= 0) text += 2;
  uint16_t v;
  std::size_t n = LeadingNumber(text, 16, v);
  if (n == 0 || text[n] != '\0') ReportError(7);
  return v;
}

uint16_t NameTerm() {
  int16_t v = ValueOf(core.token);
  if (core.lastLookupMissed && core.pass == 2) ReportError(1);
  return static_cast<uint16_t>(v);
}

uint16_t ProgramTerm() {
  NextToken();
  char* t = core.token;
  if (std::strcmp(t, "#") == 0) {
    NextToken();
    return StrictHex(core.token);
  }
  if (!IsDigit(t[0])) return NameTerm();
  std::size_t len = std::strlen(t);
  char last = t[len - 1];
  if (IsDigit(last)) {
    uint16_t v;
    if (t[LeadingNumber(t, 10, v)] != '\0') ReportError(7);
    return v;
  }
  if (last == 'h' || last == 'H') {
    t[len - 1] = '\0';
    uint16_t v = StrictHex(t);
    t[len - 1] = last;
    return v;
  }
  ReportError(7);
}

uint16_t MicroTerm() {
  NextToken();
  uint16_t v = 0;
  if (std::strcmp(core.token, "#") == 0) {
    NextToken();
    if (LeadingNumber(core.token, 16, v) == 0) ReportError(7);
    return v;
  }
  if (!IsDigit(core.token[0])) return NameTerm();
  LeadingNumber(core.token, 10, v);
  return v;
}

}  // namespace

const uint8_t* ClassesOf(Dialect dialect) {
  return dialect == Dialect::Program ? kProgramClasses.bits : kMicroClasses.bits;
}

void SkipBlanks() {
  core.reader.column = SkipBlanksFrom(core.classes, core.reader.lineText, core.reader.column);
}

void NextToken() {
  const uint8_t* classes = core.classes;
  const char* text = core.reader.lineText;
  char* token = core.token;
  int column = SkipBlanksFrom(classes, text, core.reader.column);
  int n = 0;
  uint16_t h = 0;
  if (!(classes[static_cast<uint8_t>(text[column])] & kStatementEndClass)) {
    char c = text[column++];
    token[n++] = c;
    h = HashStep(h, c);
    if (!(classes[static_cast<uint8_t>(c)] & kDelimiterClass)) {
      for (c = text[column]; !(classes[static_cast<uint8_t>(c)] & kDelimiterClass); c = text[++column]) {
        token[n++] = c;
        h = HashStep(h, c);
      }
    }
  }
  token[n] = '\0';
  core.tokenHash = h;
  core.reader.column = SkipBlanksFrom(classes, text, column);
}

bool LineHasLabel() {
  char c = core.reader.lineText[0];
  return !IsBlank(c) && !IsStatementEnd(c);
}

uint16_t EvaluateTerm() {
  return core.program->dialect == Dialect::Program ? ProgramTerm() : MicroTerm();
}

uint16_t EvaluateExpression() {
  uint16_t v = EvaluateTerm();
  for (;;) {
    // "+" and "-" are delimiters: the next token is one of them exactly when
    // the next character is, and it then names the operator's keyword. So the
    // operator is found without reading a token and looking it up.
    SkipBlanks();
    const char c = CurrentChar();
    const bool plus = c == '+' && core.plusSlot != kNotFound;
    const bool minus = c == '-' && core.minusSlot != kNotFound;
    if (!plus && !minus) return v;
    ++core.reader.column;
    SkipBlanks();
    uint16_t term = EvaluateTerm();
    v = static_cast<uint16_t>(plus ? v + term : v - term);
  }
}

}  // namespace asmcore
