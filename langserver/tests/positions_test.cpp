// UTF-16 columns over UTF-8 and over bytes that are not UTF-8, and the lines
// of a text.
#include "langserver/positions.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

namespace langserver {
namespace {

// The line is a string_view so that a case can hold NUL bytes, given with an explicit length.
struct ColumnCase {
  const char* name;
  std::string_view line;
  std::size_t units;  // Utf16Length(line)
};

TEST(PositionsTest, CountsUnitsOfUtf8AndOneForEachOtherByte) {
  // Bytes that form no valid UTF-8 count one unit each: the cut euro sign is a, b, E2, 82, so 4.
  // The G clef lies above U+FFFF and takes a surrogate pair, so with the x it makes 3. The euro
  // literal is split since the 1 would otherwise join the hex escape.
  const ColumnCase cases[] = {
      {"ASCII", "ld a,5", 6},
      {"two-byte e acute", "caf\xC3\xA9", 4},
      {"three-byte euro sign", "\xE2\x82\xAC" "1", 2},
      {"four-byte G clef, two units", "\xF0\x9D\x84\x9E" "x", 3},
      {"Latin-1 e acute alone", "caf\xE9", 4},
      {"a lead byte cut by the line's end", "ab\xE2\x82", 4},
      {"an overlong slash", "\xC0\xAF", 2},
      {"an encoded surrogate", "\xED\xA0\x80", 3},
      {"past U+10FFFF", "\xF4\x90\x80\x80", 4},
      {"a lone continuation byte", "\x80z", 2},
      {"NUL bytes", std::string_view("a\0b", 3), 3},
  };
  for (const ColumnCase& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Utf16Length(c.line), c.units);
    EXPECT_EQ(ByteColumn(c.line, c.units), c.line.size());
    // Columns past the end of the line are held at its size.
    EXPECT_EQ(ByteColumn(c.line, c.units + 5), c.line.size());
  }
}

TEST(PositionsTest, ByteColumnsLandOnCharacterStarts) {
  // The literals are split where b, c or d would be read as a further hex digit.
  const std::string_view line = "a\xC3\xA9" "b\xF0\x9D\x84\x9E" "c\xE9" "d";
  // units:                     a=0 é=1 b=2 clef=3,4 c=5 \xE9=6 d=7
  const std::size_t byteOf[] = {0, 1, 3, 4, 4, 8, 9, 10, 11};
  // Unit 4 falls between the clef's two halves and goes back to its first byte, 4, as unit 3 does;
  // unit 8 is the end of the line, byte 11.
  for (std::size_t units = 0; units < std::size(byteOf); ++units) {
    SCOPED_TRACE(units);
    EXPECT_EQ(ByteColumn(line, units), byteOf[units]);
  }
}

TEST(PositionsTest, LinesEndAtLineFeedsWithoutTheirCarriageReturns) {
  // The lines start at bytes 0, 5, 10 and 11 of 17; the last has no line feed and still counts.
  const std::string text = "one\r\nt\xC3\xA9o\n\nlast \xE9";
  LineIndex lines;
  // The index is given the text again on each call, so it must be the text it was built from.
  lines.Build(text);
  ASSERT_EQ(lines.LineCount(), 4u);
  EXPECT_EQ(lines.Line(text, 0), "one");
  EXPECT_EQ(lines.Line(text, 1), "t\xC3\xA9o");
  EXPECT_EQ(lines.Line(text, 2), "");
  EXPECT_EQ(lines.Line(text, 3), "last \xE9");
  EXPECT_EQ(lines.Line(text, 4), "");
  EXPECT_EQ(lines.Offset(text, {1, 2}), 8u);            // before the o, after the two bytes of é
  EXPECT_EQ(lines.Offset(text, {0, 99}), 3u);           // past the end: before CR LF
  EXPECT_EQ(lines.Offset(text, {9, 0}), text.size());   // past the last line
  EXPECT_EQ(lines.Offset(text, {3, 6}), text.size());
  EXPECT_EQ(lines.PositionOf(text, 8), (Position{1, 2}));
  EXPECT_EQ(lines.PositionOf(text, 4), (Position{0, 3}));  // the CR: the line's end
  EXPECT_EQ(lines.PositionOf(text, text.size()), (Position{3, 6}));
  EXPECT_EQ(lines.PositionOf(text, text.size() + 10), (Position{3, 6}));
  // Offsets that cannot be relied on to come back are passed over: 4, the line feed after the CR,
  // maps to {0, 3} and so to 3, and 7 lies inside é. At offset 17 text[offset] is the terminating
  // NUL, which std::string allows to be read.
  for (std::size_t offset = 0; offset <= text.size(); ++offset) {
    if (text[offset] == '\r' || (offset > 0 && (text[offset - 1] == '\r' || text[offset - 1] == '\xC3'))) continue;
    SCOPED_TRACE(offset);
    EXPECT_EQ(lines.Offset(text, lines.PositionOf(text, offset)), offset);
  }
}

TEST(PositionsTest, EmptyTextHasOneEmptyLine) {
  LineIndex lines;
  lines.Build("");
  EXPECT_EQ(lines.LineCount(), 1u);
  EXPECT_EQ(lines.Offset("", {0, 5}), 0u);
  EXPECT_EQ(lines.PositionOf("", 0), (Position{0, 0}));
}

}  // namespace
}  // namespace langserver
