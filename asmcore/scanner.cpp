// The line scanner and the evaluator of "+"/"-" expressions, with the
// character classes and number syntax of each statement language.
#include <cstring>

#include "asmcore/core.h"

namespace asmcore {

namespace {

enum CharClass : uint8_t { kBlank = 1, kDelimiter = 2, kStatementEnd = 4 };

struct ClassTable {
  uint8_t bits[256] = {};
  constexpr ClassTable(const char* blanks, const char* delimiters) {
    for (const char* p = blanks; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kBlank;
    for (const char* p = delimiters; *p; ++p) bits[static_cast<uint8_t>(*p)] |= kDelimiter;
    for (uint8_t c : {uint8_t{0}, uint8_t{'\n'}, uint8_t{26}, uint8_t{';'}}) bits[c] |= kStatementEnd;
    bits[0] |= kDelimiter;  // NUL ends every word
  }
};

// Bytes 0x80 to 0xFF are in no class: ordinary word characters.
constexpr ClassTable kProgramClasses("\t\n ,:", "\t\n\x1a #+,-:;");
constexpr ClassTable kMicroClasses("\t\n ", "\t\n\x1a #+-;=");

const ClassTable& Classes() {
  return core.program->dialect == Dialect::Program ? kProgramClasses : kMicroClasses;
}

bool Has(char c, uint8_t cls) { return (Classes().bits[static_cast<uint8_t>(c)] & cls) != 0; }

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

bool IsBlank(char c) { return Has(c, kBlank); }
bool IsDelimiter(char c) { return Has(c, kDelimiter); }
bool IsStatementEnd(char c) { return Has(c, kStatementEnd); }

void SkipBlanks() {
  SourceReader& r = core.reader;
  while (IsBlank(r.lineText[r.column])) ++r.column;
}

void NextToken() {
  SourceReader& r = core.reader;
  SkipBlanks();
  int n = 0;
  if (!IsStatementEnd(r.lineText[r.column])) {
    char c = r.lineText[r.column++];
    core.token[n++] = c;
    if (!IsDelimiter(c)) {
      while (!IsDelimiter(r.lineText[r.column])) core.token[n++] = r.lineText[r.column++];
    }
  }
  core.token[n] = '\0';
  SkipBlanks();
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
    SkipBlanks();
    int mark = core.reader.column;
    NextToken();
    int slot = FindSymbol(core.token);
    if (slot != kNotFound && slot == core.plusSlot) {
      v = static_cast<uint16_t>(v + EvaluateTerm());
    } else if (slot != kNotFound && slot == core.minusSlot) {
      v = static_cast<uint16_t>(v - EvaluateTerm());
    } else {
      core.reader.column = mark;
      return v;
    }
  }
}

}  // namespace asmcore
