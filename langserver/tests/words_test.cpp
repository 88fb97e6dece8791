// The words of a line as each assembler cuts them, and the numbers they
// write: the classes of the two languages, the pieces of a long line, tabs,
// bytes outside ASCII, strings and comments.
#include "langserver/words.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "asmcore/core.h"

namespace langserver {
namespace {

// The words of line, each as "text" or "text/role" where the role is not
// an operand's (L label, S statement, Q string).
std::string Cut(Language language, std::string_view line) {
  std::vector<Word> words;
  LineWords(language, line, words);
  std::string out;
  for (const Word& w : words) {
    if (!out.empty()) out += ' ';
    out += '[' + std::string(w.Text(line)) + ']';
    if (w.role == WordRole::kLabel) out += "/L";
    if (w.role == WordRole::kStatement) out += "/S";
    if (w.role == WordRole::kString) out += "/Q";
  }
  return out;
}

TEST(LineWordsTest, EachLanguageCutsWhereItsScannerDoes) {
  struct Case {
    Language language;
    std::string line;
    std::string words;
  };
  const Case cases[] = {
      {Language::kTolvo, "loop: jr loop", "[loop]/L [jr]/S [loop]"},
      {Language::kTolvo, "\tdb 1,2:3", "[db]/S [1] [2] [3]"},
      {Language::kTolvo, " db a-1+#0A", "[db]/S [a] [-] [1] [+] [#] [0A]"},
      {Language::kTolvo, " db x ; comment y", "[db]/S [x]"},
      {Language::kTolvo, " db \"a;b\" 5", "[db]/S [\"a]/Q"},
      {Language::kTolvo, " db \"AB\",0", "[db]/S [\"AB\"]/Q [0]"},
      {Language::kTolvo, " include \"dir;x.inc\" more", "[include]/S [\"dir;x.inc\"]/Q"},
      {Language::kTolvo, " org \"x", "[org]/S [\"x]"},
      {Language::kTolvo, std::string(" db a\0b", 7), "[db]/S [a]"},
      {Language::kTolvo, " db a\032b", "[db]/S [a]"},  // character 26
      {Language::kTolvo, ";all comment", ""},
      {Language::kTolvo, " n\xC3\xA9\xE9 x", "[n\xC3\xA9\xE9]/S [x]"},
      {Language::kTolvo, "x\r", "[x\r]/L"},
      {Language::kBrevik, "fetch code reg=5 fun=#11 wr", "[fetch]/L [code]/S [reg] [=] [5] [fun] [=] [#] [11] [wr]"},
      {Language::kBrevik, " set a,b:c 1", "[set]/S [a,b:c] [1]"},
      {Language::kBrevik, "\tcode nadr = x-1 ; rm", "[code]/S [nadr] [=] [x] [-] [1]"},
      {Language::kBrevik, " db \"a;b\"", "[db]/S [\"a]"},
  };
  for (const Case& c : cases) EXPECT_EQ(Cut(c.language, c.line), c.words) << c.line;
}

TEST(LineWordsTest, ALongLineIsCutIntoThePiecesTheCoreReads) {
  const std::size_t piece = asmcore::kLineMax;
  // A name across the end of the first piece is two words, and the second
  // begins the next piece: a label, as the core takes it.
  std::string line = " db " + std::string(piece - 6, 'a') + "bbbb";
  EXPECT_EQ(Cut(Language::kTolvo, line), "[db]/S [" + std::string(piece - 6, 'a') + "bb] [bb]/L");
  // A piece that begins with a blank has no label; the third piece's
  // statement word is a statement again.
  line = " db x" + std::string(piece - 5, ' ') + " y" + std::string(piece - 2, ' ') + "\tnop 1";
  EXPECT_EQ(Cut(Language::kBrevik, line), "[db]/S [x] [y]/S [nop]/S [1]");
  // A comment ends at its piece: what follows is read again.
  line = " db 1;" + std::string(piece - 6, ';') + "next";
  EXPECT_EQ(Cut(Language::kTolvo, line), "[db]/S [1] [next]/L");
  // A line of exactly one piece is one piece.
  line = " x" + std::string(piece - 2, 'y');
  EXPECT_EQ(Cut(Language::kTolvo, line), "[x" + std::string(piece - 2, 'y') + "]/S");
}

TEST(LineWordsTest, TheWordAtAColumnHoldsItOrEndsThere) {
  std::vector<Word> words;
  const std::string line = "ab\tcd  ;ef";
  LineWords(Language::kTolvo, line, words);
  const auto at = [&](std::size_t column) -> std::string {
    const auto i = WordIndexAt(words, column);
    return i ? std::string(words[*i].Text(line)) : "-";
  };
  EXPECT_EQ(at(0), "ab");
  EXPECT_EQ(at(2), "ab");  // on the tab, just behind ab
  EXPECT_EQ(at(3), "cd");
  EXPECT_EQ(at(5), "cd");
  EXPECT_EQ(at(6), "-");
  EXPECT_EQ(at(8), "-");  // in the comment
  EXPECT_EQ(at(1000), "-");
  LineWords(Language::kBrevik, "reg=5", words);
  EXPECT_EQ(*WordIndexAt(words, 3), 1u);  // on "=", not behind reg
}

TEST(NumberValueTest, EachLanguageReadsItsOwnForms) {
  struct Case {
    Language language;
    const char* operand;
    int value;  // -1: no number
  };
  const Case cases[] = {
      {Language::kTolvo, "10", 10},      {Language::kTolvo, "#0A", 10},
      {Language::kTolvo, "#a", 10},      {Language::kTolvo, "# 0a", 10},
      {Language::kTolvo, "0Ah", 10},     {Language::kTolvo, "0ah", 10},
      {Language::kTolvo, "0x0Ah", 10},   {Language::kTolvo, "#0x0A", 10},
      {Language::kTolvo, "0A", -1},      {Language::kTolvo, "12x", -1},
      {Language::kTolvo, "FFh", -1},     {Language::kTolvo, "#12345", 0x2345},
      {Language::kTolvo, "70000", 4464}, {Language::kTolvo, "#", -1},
      {Language::kTolvo, "#g", -1},      {Language::kTolvo, "h", -1},
      {Language::kBrevik, "#1G", 1},     {Language::kBrevik, "12ab", 12},
      {Language::kBrevik, "0FFh", 0},    {Language::kBrevik, "#2A", 0x2A},
      {Language::kBrevik, "#x", -1},     {Language::kBrevik, "99999999999999999999", 65535},
      {Language::kBrevik, "fetch", -1},
  };
  std::vector<Word> words;
  for (const Case& c : cases) {
    const std::string line = std::string(" db ") + c.operand;
    LineWords(c.language, line, words);
    // Both the "#" and the digits after it answer the number.
    for (std::size_t i = 1; i < words.size(); ++i) {
      const auto v = NumberValue(c.language, line, words, i);
      EXPECT_EQ(v ? *v : -1, c.value) << c.operand << " word " << i;
    }
  }
}

}  // namespace
}  // namespace langserver
