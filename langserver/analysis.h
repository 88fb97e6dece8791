// What the server finds in a document: the seam between the protocol and
// the assemblers' core. The server hands Analyze a document, every document
// the editor holds open and the workspace; Analyze runs the assembler's
// analysis on them (asmcore/analysis.h: no file written, nothing printed)
// and answers the diagnostics of every file the run read. Places are lines
// and byte columns of the document's own text, which the server turns into
// the protocol's UTF-16 positions.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "asmcore/analysis.h"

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
  bool operator==(const RelatedPlace&) const = default;
};

struct Diagnostic {
  TextPlace start;
  TextPlace end;
  Severity severity = Severity::kError;
  std::string code;     // the error's number or the warning's name
  std::string message;  // the reason
  std::vector<RelatedPlace> related;
  bool operator==(const Diagnostic&) const = default;
};

// A document the editor holds open, as an analysis reads it: its bytes
// stand before the file of its name on the disk, for the document itself
// and for every program that includes it.
struct OpenText {
  std::string_view uri;
  std::string_view text;
  bool latin1 = false;  // the editor shows a Latin-1 file: the run reads the text as those bytes
};

// Where the names of a run are read from: the folder Tolvo would run in
// (the client's root; empty: the server's current folder) and the folders
// of its -I options, in order.
struct Workspace {
  std::string root;  // an absolute path without a final "/", or empty
  std::vector<std::string> includeFolders;
};

// The outcome of one document's analysis.
struct DocumentAnalysis {
  // The URI of every source the run read, the document's first: a change
  // of any of them changes the outcome.
  std::vector<std::string> uris;
  // The diagnostics of each file the run read, by its URI. A place in an
  // included file is there at its own place and also, for the document, at
  // the document's include line that leads to it.
  std::vector<std::pair<std::string, Diagnostic>> diagnostics;
  asmcore::AnalysisResult result;  // the core's own answer (labels, dm lines, words)
  // The URI of each of result.files, and the index of the document's own.
  std::vector<std::string> fileUris;
  int main = -1;
};

// Analyzes the document at uri of language (its text one of open) as the
// assembler would run on it from the workspace's root, with its includes
// read from open before the disk. A document of no language has no
// diagnostics and reads nothing. Prints nothing, writes no file.
DocumentAnalysis Analyze(std::string_view uri, Language language, const std::vector<OpenText>& open,
                         const Workspace& workspace);

// The path of a file: URI ("file://HOST/PATH", percent-decoded); empty for
// any other URI and for one whose path holds a NUL (%00), which no file's
// name does (the system would read it as the name cut there).
std::string PathOfUri(std::string_view uri);

// The file: URI of an absolute path.
std::string UriOfPath(std::string_view path);

// For a document the editor shows as Latin-1: the column in its line of a
// byte column of the same line read as Latin-1, and its text as the run
// reads it (each character below U+0100 one byte, any other byte as it
// stands).
std::uint32_t DocumentColumn(std::string_view line, std::size_t byte);
std::string ToLatin1(std::string_view text);

// Whether the editor shows the file at uri, whose text it sent, as Latin-1:
// the file's bytes are no UTF-8 and read one a character they are the text.
bool ShownAsLatin1(std::string_view uri, std::string_view text);

}  // namespace langserver
