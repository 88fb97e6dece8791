// The syntax additions of an instruction table, for vim and as a TextMate
// grammar.
#include "langserver/syntax.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

namespace langserver {

namespace {

// Words a `syn keyword` line reads as its own arguments, not as a keyword.
constexpr std::string_view kVimKeywordArguments[] = {
    "contained", "containedin", "contains", "nextgroup", "transparent", "skipwhite", "skipnl", "skipempty",
    "display",   "extend",      "fold",     "oneline",   "conceal",     "concealends", "cchar", "excludenl", "keepend"};
// Keywords on one `syn keyword` line.
constexpr int kKeywordsPerLine = 8;

// The code points of text where it is UTF-8 (shortest forms, no surrogates,
// up to U+10FFFF); false where it is not.
bool DecodeUtf8(std::string_view text, std::vector<std::uint32_t>& points) {
  points.clear();
  for (std::size_t i = 0; i < text.size();) {
    const auto lead = static_cast<unsigned char>(text[i]);
    int length = lead < 0x80 ? 1 : lead >= 0xC2 && lead < 0xE0 ? 2 : lead >= 0xE0 && lead < 0xF0 ? 3
                 : lead >= 0xF0 && lead < 0xF5                  ? 4
                                                                : 0;
    if (length == 0 || i + length > text.size()) return false;
    std::uint32_t point = length == 1 ? lead : lead & (0x7F >> length);
    for (int k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0) != 0x80) return false;
      point = point << 6 | (next & 0x3F);
    }
    const std::uint32_t least[] = {0, 0, 0x80, 0x800, 0x10000};
    if (point < least[length] || point > 0x10FFFF || (point >= 0xD800 && point < 0xE000)) return false;
    points.push_back(point);
    i += length;
  }
  return true;
}

void AppendFormatted(std::string& out, const char* format, std::uint32_t value) {
  char text[16];
  std::snprintf(text, sizeof text, format, static_cast<unsigned>(value));
  out += text;
}

// One character of a pattern: as itself where it is printable ASCII and not
// special, else escaped. hexFormat writes a character outside ASCII or a
// control character; special the characters a backslash makes literal.
void AppendPatternChar(std::string& out, std::uint32_t c, const char* hexFormat, std::string_view special) {
  if (c < 0x20 || c >= 0x7F) {
    AppendFormatted(out, hexFormat, c);
    return;
  }
  if (special.find(static_cast<char>(c)) != std::string_view::npos) out += '\\';
  out += static_cast<char>(c);
}

// The pattern of name: its characters, and where they are UTF-8 outside
// ASCII, "or" its bytes one a character. wide writes a code point above
// U+00FF, byte one of 0x80-0xFF; alternation is the pattern language's
// group of two.
struct PatternForms {
  const char* wide;
  const char* byte;
  std::string_view special;
  const char* open;
  const char* orElse;
  const char* close;
};

std::string NamePattern(const std::string& name, const PatternForms& forms) {
  std::string bytes;
  bool high = false;
  for (const char c : name) {
    high = high || static_cast<unsigned char>(c) >= 0x80;
    AppendPatternChar(bytes, static_cast<unsigned char>(c), forms.byte, forms.special);
  }
  std::vector<std::uint32_t> points;
  if (!high || !DecodeUtf8(name, points)) return bytes;
  std::string characters;
  for (const std::uint32_t point : points)
    AppendPatternChar(characters, point, point > 0xFF ? forms.wide : forms.byte, forms.special);
  return forms.open + characters + forms.orElse + bytes + forms.close;
}

// text with every byte outside printable ASCII as "?", for a heading.
std::string Printable(const std::string& text) {
  std::string out = text;
  for (char& c : out)
    if (c < 0x20 || c > 0x7E) c = '?';
  return out;
}

// A keyword of vim: letters, digits and "_", not first a digit (a number's
// match would hide it), no argument word of `syn keyword`.
bool IsVimKeyword(const std::string& name) {
  if (name.empty() || (name[0] >= '0' && name[0] <= '9')) return false;
  for (const char c : name)
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  std::string lower;
  for (const char c : name) lower += static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
  for (const std::string_view word : kVimKeywordArguments)
    if (lower.compare(0, word.size(), word) == 0) return false;
  return true;
}

// Vim: \%xNN a character of 0x00-0xFF, \%UNNNNNNNN any other (eight digits,
// so no digit of the name is taken into it). A match is a whole token after
// the first column, defined after the numbers and strings of syntax/tolvo.vim
// so that it wins where it starts with a digit or a quote.
constexpr PatternForms kVimForms = {"\\%%U%08X", "\\%%x%02X", "\\/.*[]~^$", "\\%(", "\\|", "\\)"};
constexpr const char* kVimTokenStart = "\\%>1c\\%(^\\|[ \\t#+,\\-:;\\x1a]\\)\\@1<=";
constexpr const char* kVimTokenEnd = "\\ze\\%([ \\t#+,\\-:;\\x1a]\\|$\\)";

std::string VimAddition(const asmcore::InstructionTable& instructions, const std::string& definitionsName) {
  std::string out = "\" The instructions of " + Printable(definitionsName) +
                    " for Tolvo's syntax file, written by tarvex-ls --syntax vim:\n"
                    "\" source it after syntax/tolvo.vim (as after/syntax/tolvo.vim).\n";
  std::string keywords;
  int onLine = 0;
  std::string matches;
  for (const asmcore::InstructionDefinition& instruction : instructions) {
    if (IsVimKeyword(instruction.name)) {
      if (onLine == kKeywordsPerLine) {
        out += "syn keyword tolvoInstruction contained" + keywords + "\n";
        keywords.clear();
        onLine = 0;
      }
      keywords += " " + instruction.name;
      ++onLine;
      continue;
    }
    matches += std::string("syn match tolvoInstruction /") + kVimTokenStart +
               NamePattern(instruction.name, kVimForms) + kVimTokenEnd + "/\n";
  }
  if (onLine > 0) out += "syn keyword tolvoInstruction contained" + keywords + "\n";
  return out + matches;
}

// Oniguruma: \x{N} a character; every ASCII punctuation is escaped.
constexpr PatternForms kTextMateForms = {"\\x{%X}", "\\x{%X}", "!\"#$%&'()*+,-./:;<=>?@[\\]^`{|}~", "(?:", "|",
                                         ")"};

// text, printable ASCII, as a JSON string's contents.
std::string JsonEscaped(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '"' || c == '\\') out += '\\';
    out += c;
  }
  return out;
}

std::string TextMateAddition(const asmcore::InstructionTable& instructions, const std::string& definitionsName) {
  std::string names;
  for (const asmcore::InstructionDefinition& instruction : instructions) {
    if (!names.empty()) names += '|';
    names += NamePattern(instruction.name, kTextMateForms);
  }
  // A token after the first column: a delimiter before it, one or the line's
  // end after it. No table matches nothing.
  const std::string match = names.empty() ? "(?!)"
                                          : "(?<=[ \\t#+,\\-:;\\x{1A}])(?:" + names +
                                                ")(?=[ \\t#+,\\-:;\\x{1A}]|$)";
  return "{\n"
         "  \"comment\": \"The instructions of " +
         JsonEscaped(Printable(definitionsName)) +
         ", written by tarvex-ls --syntax textmate\",\n"
         "  \"scopeName\": \"source.tolvo.instructions\",\n"
         "  \"injectionSelector\": \"L:source.tolvo -comment -string\",\n"
         "  \"patterns\": [\n"
         "    {\n"
         "      \"name\": \"keyword.other.instruction.tolvo\",\n"
         "      \"match\": \"" +
         JsonEscaped(match) +
         "\"\n"
         "    }\n"
         "  ]\n"
         "}\n";
}

}  // namespace

std::string SyntaxAddition(SyntaxFlavour flavour, const asmcore::InstructionTable& instructions,
                           const std::string& definitionsName) {
  return flavour == SyntaxFlavour::kVim ? VimAddition(instructions, definitionsName)
                                        : TextMateAddition(instructions, definitionsName);
}

}  // namespace langserver
