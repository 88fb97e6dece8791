// The words of a line by each language's character classes.
#include "langserver/words.h"

#include <array>

#include "asmcore/core.h"
#include "common/hex_digit.h"

namespace langserver {

namespace {

enum : std::uint8_t { kBlank = 1, kDelimiter = 2, kEnd = 4 };

// The scanner's classes of each byte (held to asmcore's own by a unit
// test); bytes 0x80 to 0xFF are in none, ordinary word characters.
struct Classes {
  std::array<std::uint8_t, 256> bits{};
  constexpr Classes(std::string_view blanks, std::string_view delimiters) {
    for (const char c : blanks) bits[static_cast<std::uint8_t>(c)] |= kBlank;
    for (const char c : delimiters) bits[static_cast<std::uint8_t>(c)] |= kDelimiter;
    for (const char c : std::string_view("\n\x1a;")) bits[static_cast<std::uint8_t>(c)] |= kEnd;
    bits[0] |= kEnd | kDelimiter;
  }
  std::uint8_t operator[](char c) const { return bits[static_cast<std::uint8_t>(c)]; }
};

constexpr Classes kTolvoClasses("\t\n ,:", "\t\n\x1a #+,-:;");
constexpr Classes kBrevikClasses("\t\n ", "\t\n\x1a #+-;=");

// The words of one piece [begin, end) of a line.
void PieceWords(Language language, std::string_view line, std::size_t begin, std::size_t end,
                std::vector<Word>& words) {
  const Classes& classes = language == Language::kBrevik ? kBrevikClasses : kTolvoClasses;
  const std::size_t first = words.size();
  std::size_t at = begin;
  bool statementSeen = false;
  while (at < end) {
    while (at < end && (classes[line[at]] & kBlank)) ++at;
    if (at == end || (classes[line[at]] & kEnd)) return;
    Word word{at, at + 1, WordRole::kOperand};
    const std::string_view statement = words.size() > first && statementSeen
                                           ? words[first + (words[first].role == WordRole::kLabel)].Text(line)
                                           : std::string_view();
    if (language == Language::kTolvo && line[at] == '"' && (statement == "db" || statement == "include")) {
      // A db string ends at the quote or the statement's end; an include
      // name at the quote, a NUL or the line's end (a ";" is part of it).
      const bool include = statement == "include";
      std::size_t k = at + 1;
      while (k < end && line[k] != '"' && line[k] != '\0' && (include || !(classes[line[k]] & kEnd))) ++k;
      word.end = k < end && line[k] == '"' ? k + 1 : k;
      word.role = WordRole::kString;
      words.push_back(word);
      if (include) return;  // the rest of the line is not read
      at = word.end;
      continue;
    }
    if (!(classes[line[at]] & kDelimiter)) {
      while (word.end < end && !(classes[line[word.end]] & kDelimiter)) ++word.end;
    }
    if (at == begin) {
      word.role = WordRole::kLabel;
    } else if (!statementSeen) {
      word.role = WordRole::kStatement;
      statementSeen = true;
    }
    words.push_back(word);
    at = word.end;
  }
}

bool IsDecimal(char c) { return c >= '0' && c <= '9'; }

// The leading digits of text in base, modulo 65536; how many were taken.
std::size_t LeadingDigits(std::string_view text, unsigned base, std::uint16_t& value) {
  unsigned v = 0;
  std::size_t i = 0;
  for (; i < text.size(); ++i) {
    const int d = base == 16 ? common::HexDigitValue(text[i]) : IsDecimal(text[i]) ? text[i] - '0' : -1;
    if (d < 0) break;
    v = (v * base + static_cast<unsigned>(d)) & 0xFFFFu;
  }
  value = static_cast<std::uint16_t>(v);
  return i;
}

// Tolvo's strict numbers: every character a digit of base (a hexadecimal
// one may begin with 0x), at least one.
std::optional<std::uint16_t> StrictNumber(std::string_view text, unsigned base) {
  if (base == 16 && text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X') &&
      common::HexDigitValue(text[2]) >= 0)
    text.remove_prefix(2);
  std::uint16_t v = 0;
  if (text.empty() || LeadingDigits(text, base, v) != text.size()) return std::nullopt;
  return v;
}

}  // namespace

void LineWords(Language language, std::string_view line, std::vector<Word>& words) {
  words.clear();
  // The core reads a line longer than kLineMax in pieces of kLineMax bytes,
  // each a line of its own; a line of exactly kLineMax is one piece and an
  // empty one.
  const auto piece = static_cast<std::size_t>(asmcore::kLineMax);
  for (std::size_t begin = 0; begin < line.size(); begin += piece)
    PieceWords(language, line, begin, std::min(line.size(), begin + piece), words);
}

std::optional<std::size_t> WordIndexAt(const std::vector<Word>& words, std::size_t column) {
  std::optional<std::size_t> ending;
  for (std::size_t i = 0; i < words.size(); ++i) {
    if (words[i].begin > column) break;
    if (column < words[i].end) return i;
    if (column == words[i].end) ending = i;
  }
  return ending;
}

bool IsNumberToken(std::string_view token) { return !token.empty() && (IsDecimal(token[0]) || token == "#"); }

std::optional<std::uint16_t> NumberValue(Language language, std::string_view line, const std::vector<Word>& words,
                                         std::size_t index) {
  if (index >= words.size() || words[index].role == WordRole::kString) return std::nullopt;
  std::string_view token = words[index].Text(line);
  bool hash = token == "#";
  if (!hash && index > 0 && words[index - 1].Text(line) == "#" && words[index - 1].role != WordRole::kString) {
    hash = true;
  } else if (hash) {
    if (index + 1 == words.size() || words[index + 1].role == WordRole::kString) return std::nullopt;
    token = words[index + 1].Text(line);
  } else if (token.empty() || !IsDecimal(token[0])) {
    return std::nullopt;
  }
  if (language == Language::kBrevik) {
    std::uint16_t v = 0;
    if (LeadingDigits(token, hash ? 16 : 10, v) == 0) return std::nullopt;
    return v;
  }
  if (hash) return StrictNumber(token, 16);
  if (token.empty() || !IsDecimal(token[0])) return std::nullopt;
  const char last = token.back();
  if (last == 'h' || last == 'H') return StrictNumber(token.substr(0, token.size() - 1), 16);
  return StrictNumber(token, 10);
}

}  // namespace langserver
