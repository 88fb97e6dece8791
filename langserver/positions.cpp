// UTF-16 columns over the bytes of a line, and the lines of a text.
#include "langserver/positions.h"

#include <algorithm>

namespace langserver {

namespace {

bool Continues(unsigned char c) { return (c & 0xC0) == 0x80; }

// The bytes of the character that begins at bytes[at] and its UTF-16 units:
// a shortest UTF-8 sequence of a scalar value, else the one byte as one unit.
struct Character {
  std::size_t bytes;
  std::size_t units;
};

// Needs at < bytes.size(), since byte(0) is read unchecked. The result is never zero bytes long,
// so the loops that step by it always advance.
Character CharacterAt(std::string_view bytes, std::size_t at) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(bytes[at + i]); };
  const std::size_t left = bytes.size() - at;
  const unsigned char lead = byte(0);
  if (lead < 0x80) return {1, 1};
  // 0xC0 and 0xC1 could only begin overlong forms of ASCII, so they fall through to the
  // single-byte result, as a stray continuation byte does.
  if (lead >= 0xC2 && lead <= 0xDF) {
    // The length test comes first so that a sequence cut off by the end of the view is not read
    // past it.
    if (left >= 2 && Continues(byte(1))) return {2, 1};
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    const unsigned char low = lead == 0xE0 ? 0xA0 : 0x80;  // no overlong form
    const unsigned char high = lead == 0xED ? 0x9F : 0xBF;  // no surrogate
    if (left >= 3 && byte(1) >= low && byte(1) <= high && Continues(byte(2))) return {3, 1};
  } else if (lead >= 0xF0 && lead <= 0xF4) {
    const unsigned char low = lead == 0xF0 ? 0x90 : 0x80;
    const unsigned char high = lead == 0xF4 ? 0x8F : 0xBF;  // nothing past U+10FFFF
    if (left >= 4 && byte(1) >= low && byte(1) <= high && Continues(byte(2)) && Continues(byte(3))) return {4, 2};
  }
  return {1, 1};
}

}  // namespace

std::size_t Utf16Length(std::string_view bytes) {
  std::size_t units = 0;
  for (std::size_t at = 0; at < bytes.size();) {
    if (static_cast<unsigned char>(bytes[at]) < 0x80) {
      ++at;
      ++units;
      continue;
    }
    const Character c = CharacterAt(bytes, at);
    at += c.bytes;
    units += c.units;
  }
  return units;
}

std::size_t Utf8Length(std::string_view bytes, std::size_t at) {
  const Character c = CharacterAt(bytes, at);
  // CharacterAt gives one byte both for ASCII and for a malformed byte; the lead byte tells them
  // apart.
  return c.bytes > 1 || static_cast<unsigned char>(bytes[at]) < 0x80 ? c.bytes : 0;
}

std::size_t ByteColumn(std::string_view line, std::size_t units) {
  std::size_t at = 0;
  while (at < line.size() && units > 0) {
    const Character c = CharacterAt(line, at);
    // With "a", a four-byte character and units = 2, "a" leaves one unit, the next needs two, and
    // the result is 1.
    if (c.units > units) break;  // between the two units of one character
    at += c.bytes;
    units -= c.units;
  }
  return at;
}

void LineIndex::Build(std::string_view text) {
  starts_.clear();
  starts_.push_back(0);
  // "a\nb\n" gives starts 0, 2, 4: a final line feed opens an empty last line, and an empty text
  // has one line.
  for (std::size_t at = text.find('\n'); at != std::string_view::npos; at = text.find('\n', at + 1)) {
    starts_.push_back(at + 1);
  }
}

std::string_view LineIndex::Line(std::string_view text, std::uint32_t line) const {
  if (line >= starts_.size()) return {};
  // The clamps keep substr in range if text is shorter than the one Build indexed.
  const std::size_t begin = std::min(starts_[line], text.size());
  std::size_t end = line + 1 < starts_.size() ? starts_[line + 1] - 1 : text.size();
  end = std::max(begin, std::min(end, text.size()));
  if (end > begin && text[end - 1] == '\r' && end < text.size() && text[end] == '\n') --end;
  return text.substr(begin, end - begin);
}

std::size_t LineIndex::Offset(std::string_view text, Position position) const {
  if (position.line >= starts_.size()) return text.size();
  const std::string_view line = Line(text, position.line);
  return std::min(starts_[position.line], text.size()) + ByteColumn(line, position.character);
}

Position LineIndex::PositionOf(std::string_view text, std::size_t offset) const {
  offset = std::min(offset, text.size());
  const auto after = std::upper_bound(starts_.begin(), starts_.end(), offset);
  const auto line = static_cast<std::uint32_t>(after - starts_.begin() - 1);
  const std::string_view bytes = Line(text, line);
  // An offset on the line's CR or LF becomes the column of its end.
  const std::size_t column = std::min(offset - starts_[line], bytes.size());
  return {line, static_cast<std::uint32_t>(Utf16Length(bytes.substr(0, column)))};
}

}  // namespace langserver
