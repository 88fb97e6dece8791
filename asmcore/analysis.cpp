// The analysis: the core's two passes over sources in memory, with what the
// reports would print recorded as values (core.capture) instead.
#include "asmcore/analysis.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <new>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "asmcore/core_internal.h"
#include "common/end_run.h"
#include "common/notes.h"

namespace asmcore {

namespace {

// A label line of pass 1: the label's name and place, and whether the
// line's statement is equ. Resolved against the symbol table at the end.
struct LabelLine {
  std::string name;
  AnalysisPlace place;
  bool equ;
};

// The most lines of Note kept for one report: they come only before it.
constexpr std::size_t kNotesMax = 64;

}  // namespace

struct Capture {
  Capture(AnalysisResult& into, void (*line)(), void (*after)())
      : result(into), assembleLine(line), afterLine(after) {}
  AnalysisResult& result;
  void (*assembleLine)();  // the assembler's own
  void (*afterLine)();
  int equSlot = kNotFound;
  std::unordered_map<std::string, int> fileIndex;
  std::size_t includesSeen = 0;  // of core.dependencies, given an index
  std::vector<LabelLine> labelLines;
  std::unordered_set<std::string> labelNames;
  std::vector<std::string> notes;  // lines of Note since the last report
  bool lastWarningKept = false;
  // The place an include that cannot be opened gave, for the fault after it.
  std::optional<AnalysisError> pending;
};

namespace {

// Thrown by the end of an analysed run; carries its status.
struct AnalysisEnded {
  int status;
};

[[noreturn]] void EndAnalysis(int status) { throw AnalysisEnded{status}; }

void KeepNote(const char* text) {
  Capture& c = *core.capture;
  if (c.notes.size() < kNotesMax) c.notes.emplace_back(text);
}

int FileIndexOf(const std::string& name) {
  Capture& c = *core.capture;
  const auto [at, added] = c.fileIndex.try_emplace(name, static_cast<int>(c.result.files.size()));
  if (added) c.result.files.push_back(name);
  return at->second;
}

AnalysisPlace PlaceOf(const std::string& file, long line, int column) {
  AnalysisPlace place;
  place.file = FileIndexOf(file);
  place.line = line;
  place.column = column + 1;
  return place;
}

AnalysisPlace PlaceOf(const SourcePlace& place) { return PlaceOf(*place.file, place.line, place.column); }

// The including lines above a place depth files down.
std::vector<AnalysisPlace> ChainOf(int depth) {
  std::vector<AnalysisPlace> chain;
  for (int i = 0; i < depth; ++i)
    chain.push_back(PlaceOf(core.reader.frames[i].fileName, core.reader.frames[i].lineNumber, 0));
  return chain;
}

// Every file included so far, given its index in the order of first use.
void NoteIncludes(Capture& c) {
  for (; c.includesSeen < core.dependencies.size(); ++c.includesSeen) FileIndexOf(core.dependencies[c.includesSeen]);
}

// The current line's start.
AnalysisPlace LinePlace() { return PlaceOf(core.reader.fileName, core.reader.lineNumber, 0); }

// Before the assembler's line of pass 1: a label line's name, place and
// statement word, read with the scanner and the line given back as it was.
void NoteLabelLine(Capture& c) {
  SourceReader& r = core.reader;
  NextToken();
  std::string name = core.token;
  NextToken();
  const bool equ = c.equSlot != kNotFound && FindToken() == c.equSlot;
  r.column = 0;
  r.tokenColumn = 0;
  if (c.labelNames.insert(name).second) c.labelLines.push_back({std::move(name), LinePlace(), equ});
}

// The assembler's line step in an analysis.
void AnalysedLine() {
  Capture& c = *core.capture;
  if (core.pass == 1 && LineHasLabel()) NoteLabelLine(c);
  c.assembleLine();
  if (core.pass == 1) NoteIncludes(c);
  if (core.pass == 2 && c.afterLine) c.afterLine();
}

// Both passes, then the end of the run.
[[noreturn]] void RunAnalysis(const std::string& mainName, WarningSet warnings) {
  PrepareSymbolTable();
  core.capture->equSlot = FindSymbol("equ");
  for (int pass = 1; pass <= 2; ++pass) {
    OpenSource(mainName);
    FileIndexOf(mainName);
    ReadPass(pass, false, pass == 2 ? warnings : 0);
    CloseSource();
  }
  common::EndRun(0);
}

// The labels, equ names and instructions of the label lines, as the symbol
// table holds them after the run.
void ResolveLabelLines(Capture& c) {
  if (!core.symbols) return;
  for (LabelLine& line : c.labelLines) {
    const int slot = FindSymbol(line.name.c_str());
    if (slot == kNotFound) continue;
    const SymbolEntry& e = Slot(slot);
    const uint16_t value = static_cast<uint16_t>(e.value);
    if (e.kind == SymbolKind::kLabel) {
      c.result.symbols.push_back({std::move(line.name), value, line.equ, line.place});
    } else if (e.kind == SymbolKind::kInstruction) {
      c.result.instructions.push_back({{line.name, value, e.first, e.second != 0}, line.place});
    }
  }
}

// Every place of the result, to be mapped to the bytes.
std::vector<AnalysisPlace*> PlacesOf(AnalysisResult& result) {
  std::vector<AnalysisPlace*> places;
  auto add = [&](AnalysisPlace& p) {
    if (p.file >= 0 && p.line > 0) places.push_back(&p);
  };
  auto addChain = [&](std::vector<AnalysisPlace>& chain) {
    for (AnalysisPlace& p : chain) add(p);
  };
  if (result.error) {
    add(result.error->place);
    addChain(result.error->includedFrom);
  }
  for (AnalysisWarning& w : result.warnings) {
    add(w.place);
    addChain(w.includedFrom);
    for (AnalysisNote& n : w.notes) {
      add(n.place);
      addChain(n.includedFrom);
    }
  }
  for (AnalysisSymbol& s : result.symbols) add(s.place);
  for (AnalysisInstruction& i : result.instructions) add(i.place);
  for (AnalysisWord& w : result.words) add(w.place);
  return places;
}

// Gives every place its physical line and byte, one reading of each file.
void MapToBytes(AnalysisResult& result) {
  std::vector<AnalysisPlace*> places = PlacesOf(result);
  std::stable_sort(places.begin(), places.end(), [](const AnalysisPlace* a, const AnalysisPlace* b) {
    return a->file != b->file ? a->file < b->file : a->line < b->line;
  });
  std::vector<long> lines;
  for (std::size_t first = 0; first < places.size();) {
    std::size_t end = first;
    lines.clear();
    while (end < places.size() && places[end]->file == places[first]->file) lines.push_back(places[end++]->line);
    const std::vector<LineStart> starts = FindLineStarts(result.files[places[first]->file], lines);
    for (std::size_t i = first; i < end; ++i) {
      const LineStart& start = starts[i - first];
      places[i]->physicalLine = start.line;
      places[i]->byte = start.line == 0 ? 0 : start.byte + places[i]->column - 1;
    }
    first = end;
  }
}

void RegisterBuffers(const std::vector<SourceBuffer>& buffers) {
  for (const SourceBuffer& b : buffers) {
    auto kept = std::make_unique<KeptSource>();
    kept->name = b.name;
    kept->text = b.text;
    kept->size = b.text.size();
    kept->path = FullPath(b.name);
    core.keptSources.push_back(std::move(kept));
  }
}

// The fault of memory running out, as a run names it.
void MemoryRanOut(AnalysisResult& result) {
  result.error.emplace();
  result.error->message = "Memory Over";
}

}  // namespace

void CaptureNoteAt(const char* kind, const SourcePlace& place, const char* message) {
  Capture& c = *core.capture;
  if (std::strcmp(kind, "note") == 0) {
    if (!c.result.warnings.empty() && c.lastWarningKept)
      c.result.warnings.back().notes.push_back({PlaceOf(place), message, ChainOf(place.depth)});
    return;
  }
  AnalysisError& e = c.pending.emplace();
  e.place = PlaceOf(place);
  e.includedFrom = ChainOf(place.depth);
}

void CaptureWarning(Warning w, const SourcePlace& place, const char* text) {
  Capture& c = *core.capture;
  c.lastWarningKept = c.result.warnings.size() < kAnalysisWarningsMax;
  if (!c.lastWarningKept) {
    ++c.result.warningsLeftOut;
    return;
  }
  AnalysisWarning& warning = c.result.warnings.emplace_back();
  warning.warning = w;
  warning.name = kWarnings[static_cast<int>(w)].name;
  warning.text = text;
  warning.place = PlaceOf(place);
  warning.includedFrom = ChainOf(place.depth);
}

void CaptureError(ErrorCode code, const SourcePlace& place, const std::string& reason) {
  Capture& c = *core.capture;
  AnalysisError& e = c.result.error.emplace();
  e.code = code;
  e.message = ErrorMessage(code);
  e.reason = reason;
  e.place = PlaceOf(place);
  e.includedFrom = ChainOf(place.depth);
  e.notes = std::move(c.notes);
  common::EndRun(1);
}

void CaptureFault(const std::string& text, std::initializer_list<std::string> notes) {
  Capture& c = *core.capture;
  AnalysisError& e = c.result.error.emplace(c.pending ? std::move(*c.pending) : AnalysisError());
  e.message = text.substr(0, text.find_last_not_of('\n') + 1);
  e.notes = std::move(c.notes);
  for (const std::string& note : notes) {
    if (!note.empty() && note != e.message) e.notes.push_back(note);
  }
  common::EndRun(1);
}

void NoteAnalysedWord(uint16_t address, uint32_t word) {
  core.capture->result.words.push_back({LinePlace(), address, word});
}

AnalysisResult Analyse(const AssemblerSteps& steps, void (*afterLine)(), const std::string& mainName,
                       const std::vector<SourceBuffer>& buffers, const AnalysisOptions& options) {
  AnalysisResult result;
  Capture capture(result, steps.assembleLine, afterLine);
  AssemblerSteps analysed = steps;
  analysed.assembleLine = AnalysedLine;
  const common::ListedProgram* named = common::NamedProgram();
  const common::NoteSink sink = common::SetNoteSink(KeepNote);
  const common::EndRunHook hook = common::SetEndRunHook(EndAnalysis);
  {
    const common::OutOfMemoryThrows throws;
    try {
      core.assembler = &analysed;
      ResetCore();
      core.capture = &capture;
      core.options.sourceName = mainName;
      core.options.includeFolders = options.includeFolders;
      core.options.depend = true;  // core.dependencies: every file included
      RegisterBuffers(buffers);
      try {
        RunAnalysis(mainName, options.warnings);
      } catch (const AnalysisEnded& ended) {
        result.complete = ended.status == 0 && !result.error;
      }
      NoteIncludes(capture);
      ResolveLabelLines(capture);
      MapToBytes(result);
    } catch (const std::bad_alloc&) {
      result = AnalysisResult();
      MemoryRanOut(result);
    }
  }
  core.assembler = &steps;
  ResetCore();
  common::SetEndRunHook(hook);
  common::SetNoteSink(sink);
  common::RestoreProgramName(named);
  return result;
}

}  // namespace asmcore
