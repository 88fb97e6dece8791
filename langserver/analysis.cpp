// The languages of documents, and their analysis by the assemblers' core.
#include "langserver/analysis.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <deque>
#include <string>
#include <unordered_map>

#include "langserver/positions.h"
#include "microasm/microcode.h"
#include "progasm/program.h"

namespace langserver {

namespace {

bool EndsWithName(std::string_view uri, std::string_view extension) {
  if (uri.size() < extension.size()) return false;
  const std::string_view end = uri.substr(uri.size() - extension.size());
  for (std::size_t i = 0; i < end.size(); ++i) {
    const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] - 'A' + 'a') : end[i];
    if (c != extension[i]) return false;
  }
  return true;
}

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// path with its "." and ".." steps and doubled slashes taken, lexically.
std::string Normal(std::string_view path) {
  const bool absolute = !path.empty() && path[0] == '/';
  std::vector<std::string_view> steps;
  for (std::size_t at = 0; at <= path.size();) {
    std::size_t end = path.find('/', at);
    if (end == std::string_view::npos) end = path.size();
    const std::string_view step = path.substr(at, end - at);
    if (step == "..") {
      if (!steps.empty() && steps.back() != "..") steps.pop_back();
      else if (!absolute) steps.push_back(step);
    } else if (!step.empty() && step != ".") {
      steps.push_back(step);
    }
    at = end + 1;
  }
  std::string out = absolute ? "/" : "";
  for (std::size_t i = 0; i < steps.size(); ++i) {
    if (i > 0) out += '/';
    out += steps[i];
  }
  return out.empty() ? "." : out;
}

// The names a run may open the document at uri by: the first the one the
// document itself is assembled by (its path from the root, else its whole
// path; a URI that names no file as it stands, a NUL in it as %00, since
// names are cut there), then the same with "./" before it and the whole
// path, as an include's search may form them.
std::vector<std::string> NamesOf(std::string_view uri, const Workspace& workspace) {
  const std::string path = PathOfUri(uri);
  if (path.empty()) {
    std::string name;
    for (const char c : uri) name += c == '\0' ? std::string_view("%00") : std::string_view(&c, 1);
    return {name};
  }
  const std::string whole = Normal(path);
  const std::string& root = workspace.root;
  const std::string prefix = root == "/" ? root : root + "/";
  if (root.empty() || whole.size() <= prefix.size() || whole.compare(0, prefix.size(), prefix) != 0) return {whole};
  const std::string relative = whole.substr(prefix.size());
  return {relative, "./" + relative, whole};
}

}  // namespace

// The column in the document's line of a byte column of the same line read
// as Latin-1, where the document holds each such character as two bytes.
std::uint32_t DocumentColumn(std::string_view line, std::size_t byte) {
  std::size_t at = 0;
  for (std::size_t read = 0; at < line.size() && read < byte;) {
    const std::size_t length = Utf8Length(line, at);
    const bool oneByte = length == 2 && static_cast<unsigned char>(line[at]) <= 0xC3;
    at += length == 0 ? 1 : length;
    read += oneByte || length == 0 ? 1 : length;
  }
  return static_cast<std::uint32_t>(at);
}

// Each character of text below U+0100 as its one Latin-1 byte; every other
// byte as it stands.
std::string ToLatin1(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t at = 0; at < text.size();) {
    const auto lead = static_cast<unsigned char>(text[at]);
    if (lead >= 0xC2 && lead <= 0xC3 && Utf8Length(text, at) == 2) {
      out += static_cast<char>(((lead & 0x03) << 6) | (static_cast<unsigned char>(text[at + 1]) & 0x3F));
      at += 2;
    } else {
      out += text[at++];
    }
  }
  return out;
}

namespace {

// A source the run read: its URI and, for a document open, its text as the
// document holds it and as the run read it, with the lines of the latter.
struct ReadSource {
  std::string uri;
  const OpenText* open = nullptr;
  std::string_view analysed;
  LineIndex lines;  // of analysed
  bool indexed = false;
  LineIndex ownLines;  // of the document's text, where the run read it as Latin-1
  bool ownIndexed = false;
};

// The diagnostics of one analysis: the core's places made the documents'.
class Diagnoser {
 public:
  Diagnoser(const asmcore::AnalysisResult& result, std::vector<ReadSource>& sources, int main)
      : result_(result), sources_(sources), main_(main) {}

  // The diagnostic at place, with the include chain and the notes as
  // related places; it stands in its file, and also at the main source's
  // line that includes that file.
  void Add(const asmcore::AnalysisPlace& place, Severity severity, std::string code, std::string message,
           const std::vector<asmcore::AnalysisPlace>& chain, const std::vector<asmcore::AnalysisNote>& notes,
           std::vector<std::pair<std::string, Diagnostic>>& into) {
    Diagnostic found;
    found.severity = severity;
    found.code = std::move(code);
    found.message = std::move(message);
    const int file = place.file >= 0 ? place.file : main_;
    if (file < 0) return;
    Word(file, place, found.start, found.end);
    for (const asmcore::AnalysisNote& note : notes) {
      if (note.place.file < 0) continue;
      RelatedPlace related{sources_[note.place.file].uri, {}, {}, note.text};
      Word(note.place.file, note.place, related.start, related.end);
      found.related.push_back(std::move(related));
    }
    for (const asmcore::AnalysisPlace& including : chain) {
      if (including.file < 0) continue;
      RelatedPlace related{sources_[including.file].uri, {}, {}, "included from here"};
      LineOf(including.file, including, related.start, related.end);
      found.related.push_back(std::move(related));
    }
    if (file != main_ && !chain.empty() && chain.front().file == main_ && main_ >= 0) {
      Diagnostic here = found;
      LineOf(main_, chain.front(), here.start, here.end);
      here.message = result_.files[file] + ":" + std::to_string(place.line) + ":" + std::to_string(place.column) +
                     ": " + found.message;
      here.related.insert(here.related.begin(), RelatedPlace{sources_[file].uri, found.start, found.end, found.message});
      into.emplace_back(sources_[main_].uri, std::move(here));
    }
    into.emplace_back(sources_[file].uri, std::move(found));
  }

 private:
  // The bytes of the line of place (from 1) as the run read them; empty
  // for a source not open.
  std::string_view Line(int file, const asmcore::AnalysisPlace& place) {
    ReadSource& source = sources_[file];
    if (!source.open || place.physicalLine <= 0) return {};
    if (!source.indexed) {
      source.lines.Build(source.analysed);
      source.indexed = true;
    }
    return source.lines.Line(source.analysed, static_cast<std::uint32_t>(place.physicalLine - 1));
  }

  // The document's own line of place, and the column of a byte of it.
  TextPlace At(int file, const asmcore::AnalysisPlace& place, std::size_t byte) {
    ReadSource& source = sources_[file];
    const auto line = static_cast<std::uint32_t>(place.physicalLine > 0 ? place.physicalLine - 1 : 0);
    if (!source.open || !source.open->latin1) return {line, static_cast<std::uint32_t>(byte)};
    if (!source.ownIndexed) {
      source.ownLines.Build(source.open->text);
      source.ownIndexed = true;
    }
    return {line, DocumentColumn(source.ownLines.Line(source.open->text, line), byte)};
  }

  // From place to the end of the word that begins there (a blank, a comma
  // or a semicolon ends it; at least one character where the line goes on);
  // a place behind the end of a line of an open document at that end.
  void Word(int file, const asmcore::AnalysisPlace& place, TextPlace& start, TextPlace& end) {
    const std::string_view line = Line(file, place);
    auto begin = static_cast<std::size_t>(place.byte);
    if (sources_[file].open && begin > line.size()) begin = line.size();  // behind the line's end
    std::size_t stop = begin;
    while (stop < line.size() && line[stop] != ' ' && line[stop] != '\t' && line[stop] != ',' && line[stop] != ';')
      ++stop;
    if (stop == begin && stop < line.size()) ++stop;
    start = At(file, place, begin);
    end = At(file, place, stop);
  }

  // The line of place from its first character that is no blank to its end.
  void LineOf(int file, const asmcore::AnalysisPlace& place, TextPlace& start, TextPlace& end) {
    const std::string_view line = Line(file, place);
    std::size_t first = 0;
    while (first < line.size() && (line[first] == ' ' || line[first] == '\t')) ++first;
    start = At(file, place, first);
    end = At(file, place, line.size());
  }

  const asmcore::AnalysisResult& result_;
  std::vector<ReadSource>& sources_;
  int main_;
};

}  // namespace

Language LanguageOf(std::string_view languageId, std::string_view uri) {
  if (languageId == "tolvo") return Language::kTolvo;
  if (languageId == "brevik") return Language::kBrevik;
  if (EndsWithName(uri, ".mic")) return Language::kBrevik;
  if (EndsWithName(uri, ".asm") || EndsWithName(uri, ".inc")) return Language::kTolvo;
  return Language::kNone;
}

std::string PathOfUri(std::string_view uri) {
  constexpr std::string_view kScheme = "file://";
  if (uri.size() < kScheme.size() || uri.substr(0, kScheme.size()) != kScheme) return {};
  const std::size_t slash = uri.find('/', kScheme.size());
  if (slash == std::string_view::npos) return {};
  std::string path;
  for (std::size_t at = slash; at < uri.size(); ++at) {
    if (uri[at] == '%' && at + 2 < uri.size() && HexValue(uri[at + 1]) >= 0 && HexValue(uri[at + 2]) >= 0) {
      path += static_cast<char>(HexValue(uri[at + 1]) * 16 + HexValue(uri[at + 2]));
      at += 2;
    } else {
      path += uri[at];
    }
  }
  if (path.find('\0') != std::string::npos) return {};
  return path;
}

std::string UriOfPath(std::string_view path) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string uri = "file://";
  for (const char c : path) {
    const auto u = static_cast<unsigned char>(c);
    if ((u >= 'a' && u <= 'z') || (u >= 'A' && u <= 'Z') || (u >= '0' && u <= '9') || std::string_view("/-._~").find(c) != std::string_view::npos) {
      uri += c;
    } else {
      uri += '%';
      uri += kDigits[u >> 4];
      uri += kDigits[u & 15];
    }
  }
  return uri;
}

bool ShownAsLatin1(std::string_view uri, std::string_view text) {
  const std::string path = PathOfUri(uri);
  if (path.empty()) return false;
  const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return false;
  struct stat info;
  std::string bytes;
  // A Latin-1 file is never longer than its text in UTF-8.
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && static_cast<std::size_t>(info.st_size) <= text.size()) {
    bytes.resize(static_cast<std::size_t>(info.st_size));
    std::size_t got = 0;
    for (ssize_t n = 1; got < bytes.size() && n > 0; got += static_cast<std::size_t>(n > 0 ? n : 0))
      n = read(fd, bytes.data() + got, bytes.size() - got);
    bytes.resize(got);
  }
  close(fd);
  bool utf8 = true;
  std::string shown;
  shown.reserve(text.size());
  for (std::size_t at = 0; at < bytes.size(); ++at) {
    const auto u = static_cast<unsigned char>(bytes[at]);
    if (u >= 0x80 && utf8) {
      const std::size_t length = Utf8Length(bytes, at);
      if (length == 0) utf8 = false;
    }
    if (u < 0x80) {
      shown += static_cast<char>(u);
    } else {
      shown += static_cast<char>(0xC0 | (u >> 6));
      shown += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return !utf8 && shown == text;
}

DocumentAnalysis Analyze(std::string_view uri, Language language, const std::vector<OpenText>& open,
                         const Workspace& workspace) {
  DocumentAnalysis out;
  out.uris.emplace_back(uri);
  if (language == Language::kNone) return out;

  // Every open document under each name the run may open it by, in the
  // bytes the run reads; the names back to the documents.
  std::deque<std::string> latin1Texts;
  std::vector<asmcore::SourceBuffer> buffers;
  std::unordered_map<std::string, const OpenText*> byName;
  std::unordered_map<const OpenText*, std::string_view> analysedOf;
  std::string mainName;
  for (const OpenText& document : open) {
    std::string_view bytes = document.text;
    if (document.latin1) bytes = latin1Texts.emplace_back(ToLatin1(document.text));
    analysedOf.emplace(&document, bytes);
    const std::vector<std::string> names = NamesOf(document.uri, workspace);
    if (document.uri == uri) mainName = names.front();
    for (const std::string& name : names) {
      buffers.push_back({name, bytes});
      byName.try_emplace(name, &document);
    }
  }
  if (mainName.empty()) return out;  // not among the open documents
  asmcore::AnalysisOptions options;
  options.includeFolders = workspace.includeFolders;
  out.result = language == Language::kTolvo ? progasm::AnalyseTolvo(mainName, buffers, options)
                                            : microasm::AnalyseBrevik(mainName, buffers, options);
  const asmcore::AnalysisResult& result = out.result;

  // The sources the run read, each by its URI: a name of an open document,
  // else one that comes to the same path.
  std::vector<ReadSource> sources(result.files.size());
  int main = -1;
  for (std::size_t i = 0; i < result.files.size(); ++i) {
    const std::string& name = result.files[i];
    ReadSource& source = sources[i];
    std::string whole;
    if (const auto held = byName.find(name); held != byName.end()) {
      source.open = held->second;
    } else {
      whole = Normal(name[0] == '/' || workspace.root.empty() ? name : workspace.root + "/" + name);
      for (const std::string& alias : NamesOf(UriOfPath(whole), workspace)) {
        if (const auto also = byName.find(alias); also != byName.end()) {
          source.open = also->second;
          break;
        }
      }
    }
    if (source.open) {
      source.uri = source.open->uri;
      source.analysed = analysedOf.at(source.open);
    } else {
      source.uri = UriOfPath(whole);
    }
    if (name == mainName) main = static_cast<int>(i);
    if (source.uri != uri) out.uris.push_back(source.uri);
    out.fileUris.push_back(source.uri);
  }
  out.main = main;

  Diagnoser diagnoser(result, sources, main);
  for (const asmcore::AnalysisWarning& w : result.warnings)
    diagnoser.Add(w.place, Severity::kWarning, w.name, w.text, w.includedFrom, w.notes, out.diagnostics);
  if (result.error) {
    const asmcore::AnalysisError& e = *result.error;
    std::string message = e.message + (e.reason.empty() ? "" : ": " + e.reason);
    for (const std::string& note : e.notes) message += "\n" + note;
    const std::string code = e.code == asmcore::ErrorCode::kNotError ? "" : std::to_string(static_cast<int>(e.code));
    if (main >= 0) {
      diagnoser.Add(e.place, Severity::kError, code, std::move(message), e.includedFrom, {}, out.diagnostics);
    } else {  // an analysis that kept nothing (memory ran out): at the document's start
      Diagnostic found;
      found.code = code;
      found.message = std::move(message);
      out.diagnostics.emplace_back(std::string(uri), std::move(found));
    }
  }
  return out;
}

}  // namespace langserver
