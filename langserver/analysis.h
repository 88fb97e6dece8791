// What the server finds in a document: the seam between the protocol and
// the assemblers' core. The server hands a document's language and bytes
// to Analyze and publishes what it answers; places are lines and byte
// columns, which the server turns into the protocol's UTF-16 positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace langserver {

enum class Language { kNone, kTolvo, kBrevik };

// The language of a document: by the client's languageId ("tolvo",
// "brevik"), else by the extension of its URI (".mic" Brevik; ".asm",
// ".inc" Tolvo, in any case); kNone for any other.
Language LanguageOf(std::string_view languageId, std::string_view uri);

// A place in a text: a line (from 0) and a byte column in it.
struct TextPlace {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
  bool operator==(const TextPlace&) const = default;
};

enum class Severity { kError = 1, kWarning = 2 };

// A place elsewhere that explains a diagnostic (an include line of the
// chain): its columns are bytes of that document when the server holds it
// open, else taken as they stand.
struct RelatedPlace {
  std::string uri;
  TextPlace start;
  TextPlace end;
  std::string message;
};

struct Diagnostic {
  TextPlace start;
  TextPlace end;
  Severity severity = Severity::kError;
  std::string code;     // the error's number or the warning's name
  std::string message;  // the reason
  std::vector<RelatedPlace> related;
};

// The diagnostics of a document of language with text (any bytes). Pure:
// reads no file, prints nothing, keeps nothing. For now it finds none: the
// assemblers' core answers here once it runs on a buffer.
std::vector<Diagnostic> Analyze(Language language, std::string_view text);

}  // namespace langserver
