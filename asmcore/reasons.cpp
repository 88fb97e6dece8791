// The reasons the editor-readable error line gives after its message: what
// the statement's token is, and where a defined name is near it, that name.
// Everything here runs once, when the run fails.
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "asmcore/core_internal.h"

namespace asmcore {

namespace {

constexpr std::size_t kShownMax = 40;  // characters of a word shown; a longer one is cut

char Lower(char c) { return static_cast<char>(std::tolower(static_cast<unsigned char>(c))); }

// The letters to change, insert, delete or swap (two side by side) to make
// a into b, case passed over; stops counting above kNearMax + 1.
constexpr int kNearMax = 2;
int Distance(const char* a, const char* b) {
  const int n = static_cast<int>(std::strlen(a));
  const int m = static_cast<int>(std::strlen(b));
  if (std::abs(n - m) > kNearMax) return kNearMax + 1;
  // Three rows of the table: two back (for a swap), one back, this one.
  int rows[3][kLineMax + 2];
  for (int j = 0; j <= m; ++j) rows[1][j] = j;
  for (int i = 1; i <= n; ++i) {
    int* row = rows[(i + 1) % 3];
    const int* last = rows[i % 3];
    const int* before = rows[(i + 2) % 3];
    row[0] = i;
    for (int j = 1; j <= m; ++j) {
      const bool same = Lower(a[i - 1]) == Lower(b[j - 1]);
      row[j] = std::min({last[j] + 1, row[j - 1] + 1, last[j - 1] + (same ? 0 : 1)});
      if (i > 1 && j > 1 && Lower(a[i - 1]) == Lower(b[j - 2]) && Lower(a[i - 2]) == Lower(b[j - 1]))
        row[j] = std::min(row[j], before[j - 2] + 1);
    }
  }
  return rows[(n + 1) % 3][m];
}

bool IsHexDigits(const char* text, std::size_t length) {
  if (length == 0) return false;
  for (std::size_t i = 0; i < length; ++i)
    if (!std::isxdigit(static_cast<unsigned char>(text[i]))) return false;
  return true;
}

bool IsDelimiter(char c) { return (core.classes[static_cast<uint8_t>(c)] & kDelimiterClass) != 0; }

// The word of the line that ends before column (blanks passed over), or
// the delimiter that does; empty at the line's start.
std::string WordBefore(int column) {
  const char* text = core.reader.lineText;
  int end = column;
  while (end > 0 && IsBlank(text[end - 1])) --end;
  if (end == 0) return {};
  if (IsDelimiter(text[end - 1])) return std::string(1, text[end - 1]);
  int start = end;
  while (start > 0 && !IsDelimiter(text[start - 1])) --start;
  return std::string(text + start, text + end);
}

// The word of the line that begins at column, blanks passed over.
std::string WordAt(int column) {
  const char* text = core.reader.lineText;
  int i = column;
  while (IsBlank(text[i])) ++i;
  const int start = i;
  while (!IsDelimiter(text[i])) ++i;
  return std::string(text + start, text + i);
}

// The statement word of the current line: the first word, or the second
// where the line begins with a label.
std::string StatementWord() {
  int i = 0;
  if (LineHasLabel()) {
    while (!IsDelimiter(core.reader.lineText[i])) ++i;
  }
  return WordAt(i);
}

// How each assembler writes the hexadecimal number of digits.
std::string HexNumber(const std::string& digits) {
  if (!IsTolvo()) return "#" + digits;
  return (std::isdigit(static_cast<unsigned char>(digits[0])) ? "" : "0") + digits + "h";
}

// What a name that is no name was likely meant to be, for an undefined
// token that looks like a number or a character written another way; empty
// for any other.
std::string NumberLookAlike(const std::string& t) {
  const std::size_t n = t.size();
  if (n > kShownMax) return {};
  if (n > 1 && (t[n - 1] == 'h' || t[n - 1] == 'H') && IsHexDigits(t.c_str(), n - 1)) {
    const std::string digits = t.substr(0, n - 1);
    if (IsTolvo()) return "a hexadecimal number starts with a digit: " + HexNumber(digits);
    return "Brevik writes a hexadecimal number as " + HexNumber(digits);
  }
  if (n > 1 && t[0] == '$' && IsHexDigits(t.c_str() + 1, n - 1)) {
    const std::string digits = t.substr(1);
    if (!IsTolvo()) return "Brevik writes a hexadecimal number as " + HexNumber(digits);
    return "Tolvo writes a hexadecimal number as " + HexNumber(digits) + ", #" + digits + ", #0x" + digits + " or 0x" +
           digits + "h";
  }
  if (n == 3 && t[0] == '\'' && t[2] == '\'' && t[1] > 0x20 && t[1] < 0x7F) {
    char hex[4];
    std::snprintf(hex, sizeof hex, "%02X", static_cast<unsigned char>(t[1]));
    if (IsTolvo())
      return "Tolvo takes no character in quotes: write " + t + " as its value, " + HexNumber(hex) +
             ", or as a string of db: db \"" + t[1] + "\"";
    return "Brevik takes no character in quotes: write " + t + " as its value, " + HexNumber(hex);
  }
  return {};
}

}  // namespace

std::string Quoted(const char* word) {
  std::string shown = "'";
  std::size_t i = 0;
  for (; word[i] != '\0' && i < kShownMax; ++i) {
    const unsigned char c = static_cast<unsigned char>(word[i]);
    if (c == '\\' || c < 0x20 || c > 0x7E) {
      char hex[5];
      std::snprintf(hex, sizeof hex, "\\x%02X", c);
      shown += c == '\\' ? std::string("\\\\") : std::string(hex);
    } else {
      shown += static_cast<char>(c);
    }
  }
  if (word[i] != '\0') shown += "...";
  return shown + "'";
}

std::string DidYouMean(const char* word, bool (*candidate)(int slot)) {
  const int length = static_cast<int>(std::strlen(word));
  const int most = length <= 3 ? 1 : kNearMax;
  int best = -1;
  int bestDistance = most + 1;
  for (int slot = 0; slot < kSymbolSlots; ++slot) {
    const SymbolEntry& e = Slot(slot);
    if (e.kind == SymbolKind::kEmpty || !candidate(slot) || std::strcmp(e.name, word) == 0) continue;
    const int d = Distance(word, e.name);
    if (d >= static_cast<int>(std::strlen(e.name))) continue;  // "a" is one letter from every name of one
    // The nearest; of as near, the name that sorts first, so the answer
    // does not depend on where the hash put the names.
    if (d < bestDistance || (d == bestDistance && best >= 0 && CompareNames(e.name, Slot(best).name) < 0)) {
      best = slot;
      bestDistance = d;
    }
  }
  return best < 0 ? std::string() : std::string("did you mean '") + Slot(best).name + "'?";
}

void ReportErrorBecause(ErrorCode code, const std::string& reason) {
  ReportErrorAt(code, CurrentPlace(), reason);
}

void ReportNotAWord(ErrorCode code, const char* what, bool (*candidate)(int slot), bool statement) {
  const char* word = core.token;
  const int slot = FindSymbol(word);
  std::string reason;
  if (slot != kNotFound && Slot(slot).kind == SymbolKind::kLabel) {
    reason = Quoted(word) + " is a label" + (statement ? "; a label starts in column 1" : std::string(", not ") + what);
  } else if (!statement && WordBefore(core.reader.tokenColumn) == "=") {
    // "rm=1": the "=" after a word that takes no value is passed over, and
    // the value read as the next word.
    int equals = core.reader.tokenColumn;
    while (equals > 0 && core.reader.lineText[equals - 1] != '=') --equals;
    reason = Quoted(word) + " is not " + what + ": " + Quoted(WordBefore(equals - 1).c_str()) + " takes no value";
  } else if (slot != kNotFound && !candidate(slot)) {
    reason = Quoted(word) + " is not " + what + " here";
  } else {
    reason = Quoted(word) + " is not " + what;
    // An indented label: the next word is what begins a statement.
    const std::string nextWord = WordAt(core.reader.column);
    const int next = nextWord.empty() ? kNotFound : FindSymbol(nextWord.c_str());
    const bool labelFirst = statement && next != kNotFound && Slot(next).kind != SymbolKind::kLabel && candidate(next);
    const std::string near = labelFirst ? std::string("a label starts in column 1") : DidYouMean(word, candidate);
    if (!near.empty()) reason += "; " + near;
  }
  ReportErrorBecause(code, reason);
}

void ReportNotDefined() {
  const std::string t = core.token;
  if (t.empty()) {
    const std::string before = WordBefore(core.reader.tokenColumn);
    const std::string statement = StatementWord();
    const int slot = FindSymbol(statement.c_str());
    if (before == "+" || before == "-")
      ReportErrorBecause(ErrorCode::kNotDefinedLabel, "a term is missing after '" + before + "'");
    if (before == "#")
      ReportErrorBecause(ErrorCode::kNotDefinedLabel, "a number is missing after '#'");
    if (slot != kNotFound && Slot(slot).kind == SymbolKind::kInstruction && before == statement)
      ReportErrorBecause(ErrorCode::kNotDefinedLabel,
                         statement + (Slot(slot).first == 1 ? " takes a byte operand" : " takes a word operand"));
    if (IsTolvo() && before == "dm" && statement == "dm")
      ReportErrorBecause(ErrorCode::kNotDefinedLabel, "dm takes an opcode: NAME dm OPCODE[,SIZE[,RELATIVE]]");
    if (before == "=") {
      int equals = core.reader.tokenColumn;
      while (equals > 0 && core.reader.lineText[equals - 1] != '=') --equals;
      ReportErrorBecause(ErrorCode::kNotDefinedLabel, "a value is missing after '" + WordBefore(equals - 1) + "='");
    }
    ReportErrorBecause(ErrorCode::kNotDefinedLabel,
                       before.empty() ? std::string("an operand is missing") : "an operand is missing after '" + before + "'");
  }
  const std::string lookAlike = NumberLookAlike(t);
  if (!lookAlike.empty()) {
    ReportErrorBecause(ErrorCode::kNotDefinedLabel,
                       t[0] == '\'' ? lookAlike : Quoted(t.c_str()) + " is not defined; " + lookAlike);
  }
  std::string reason = Quoted(t.c_str()) + " is not defined";
  const std::string near = DidYouMean(t.c_str(), [](int slot) { return Slot(slot).kind == SymbolKind::kLabel; });
  if (!near.empty()) reason += "; " + near;
  ReportErrorBecause(ErrorCode::kNotDefinedLabel, reason);
}

void ReportBadNumber(bool hash) {
  const std::string t = core.token;
  const std::size_t n = t.size();
  if (hash && t.empty()) ReportErrorBecause(ErrorCode::kSyntaxError, "a number is missing after '#'");
  if (hash) {
    ReportErrorBecause(ErrorCode::kSyntaxError,
                       Quoted(("#" + t).c_str()) + " is not a number: after '#' come hexadecimal digits" +
                           (IsTolvo() ? std::string(" (#2A, #0x2A)") : std::string(" (#2A)")));
  }
  // How to write it, for a number short enough to be shown whole.
  const bool shown = n <= kShownMax;
  if (shown && n > 2 && t[0] == '0' && (t[1] == 'x' || t[1] == 'X') && IsHexDigits(t.c_str() + 2, n - 2)) {
    const std::string digits = t.substr(2);
    ReportErrorBecause(ErrorCode::kSyntaxError, "'" + t + "' is not a number: Tolvo takes " + t + "h, #" + t +
                                                    " or " + HexNumber(digits));
  }
  if (shown && IsHexDigits(t.c_str(), n)) {
    ReportErrorBecause(ErrorCode::kSyntaxError, "'" + t + "' is not a number: a hexadecimal number ends in h (" + t +
                                                    "h) or follows '#' (#" + t + ")");
  }
  ReportErrorBecause(ErrorCode::kSyntaxError,
                     Quoted(t.c_str()) + " is not a number: Tolvo takes decimal digits (42) or hexadecimal ones ending in h "
                               "and starting with a digit (2Ah, 0FFh), or after '#' (#2A)");
}

}  // namespace asmcore
