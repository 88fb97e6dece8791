// The words of a source line as each assembler's scanner reads them, for
// the editor's requests: a token ends where the scanner ends it (at a
// delimiter of the language, and at the end of each kLineMax-byte piece of
// a longer line, which the core reads as a line of its own), the statement
// ends at NUL, character 26 or ";", and a label is a token that begins a
// piece. Tolvo's db strings and include names are words of their own.
// Columns are bytes of the line (without its line end).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "langserver/analysis.h"

namespace langserver {

enum class WordRole {
  kLabel,      // the first token of a piece, in its first column
  kStatement,  // the first token after the label (or the piece's start)
  kOperand,    // any later token
  kString,     // a db string or an include name, quotes included
};

struct Word {
  std::size_t begin = 0;  // byte columns of the line: [begin, end)
  std::size_t end = 0;
  WordRole role = WordRole::kOperand;
  std::string_view Text(std::string_view line) const { return line.substr(begin, end - begin); }
};

// Every word of line's statements, in order. Allocates only into words
// (cleared first).
void LineWords(Language language, std::string_view line, std::vector<Word>& words);

// The index in words of the word at column: the word holding the byte at
// column, else the word that ends there (the cursor just behind it); none
// on a blank, a comment or past the statement's end.
std::optional<std::size_t> WordIndexAt(const std::vector<Word>& words, std::size_t column);

// The value of the number words[index] begins, as the language reads it:
// Tolvo's 10, 0Ah, #0A, #0x0A (a number with anything after its digits is
// none); Brevik's leading digits of 12ab and of #1G. A "#" and the token
// after it are one number; answered for either of the two. Taken modulo
// 65536. None for a name, an operator or a malformed number.
std::optional<std::uint16_t> NumberValue(Language language, std::string_view line, const std::vector<Word>& words,
                                         std::size_t index);

// True for a token that begins with a decimal digit or is a "#": what the
// scanner reads as a number rather than a name.
bool IsNumberToken(std::string_view token);

}  // namespace langserver
