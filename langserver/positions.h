// The protocol's positions (a line, and a column counted in UTF-16 code
// units) and the byte offsets of a document's text. A line ends at a line
// feed, as the assemblers read lines; a carriage return before it is no
// column of the line. The bytes of a line are read as UTF-8: a complete,
// shortest sequence of a character below U+10000 is one unit, of one above
// it two; every byte that is not part of such a sequence (a source written
// in Latin-1, say, or a NUL) is one unit, as if it were a Latin-1 character.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

namespace langserver {

struct Position {
  std::uint32_t line = 0;
  std::uint32_t character = 0;  // UTF-16 code units from the line's start
  bool operator==(const Position&) const = default;
};

// The UTF-16 units of bytes.
std::size_t Utf16Length(std::string_view bytes);

// The bytes of the UTF-8 character that begins at bytes[at] (at within
// bytes): its length where a complete, shortest sequence begins there, else 0.
std::size_t Utf8Length(std::string_view bytes, std::size_t at);

// The byte column of the units-th UTF-16 unit of line (its bytes, without
// its line end): the line's length past its end, the start of a character
// whose two units units falls between.
std::size_t ByteColumn(std::string_view line, std::size_t units);

// Where each line of a text begins: built once for each text, then every
// conversion is one search and one walk along a line.
class LineIndex {
 public:
  void Build(std::string_view text);

  // The byte offset of position: past the last line, the text's end; past
  // a line's end, that line's end (before its CR LF or LF).
  std::size_t Offset(std::string_view text, Position position) const;

  // The position of the byte at offset (the text's end past it).
  Position PositionOf(std::string_view text, std::size_t offset) const;

  // The bytes of line without its line end; empty past the last line.
  std::string_view Line(std::string_view text, std::uint32_t line) const;

  std::size_t LineCount() const { return starts_.size(); }

 private:
  std::vector<std::size_t> starts_;  // the offset of each line's first byte
};

}  // namespace langserver
