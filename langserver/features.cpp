// The editor's requests over the words of a line and what the core found.
#include "langserver/features.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <limits>
#include <string>
#include <string_view>

#include "common/hex_digit.h"
#include "langserver/positions.h"
#include "langserver/server.h"
#include "langserver/vocabulary.h"
#include "langserver/words.h"
#include "microasm/microcode.h"
#include "progasm/program.h"

namespace langserver {

namespace {

using nlohmann::json;

// The protocol's kinds.
constexpr int kCompletionFunction = 3, kCompletionField = 5, kCompletionVariable = 6, kCompletionValue = 12,
              kCompletionKeyword = 14, kCompletionConstant = 21;
constexpr int kSymbolMethod = 6, kSymbolFunction = 12, kSymbolConstant = 14;

// The semantic token types and modifiers, in the legend's order.
enum TokenType { kKeyword, kFunction, kVariable, kProperty, kNumber, kString };
// SemanticTokens sends a TokenType value as an index into this list, so the two must stay in the
// same order; a new type goes at the same place in both.
constexpr const char* kTokenTypes[] = {"keyword", "function", "variable", "property", "number", "string"};
// These are bit masks, not indexes: bit 0 stands for the first entry of kTokenModifiers and bit 1
// for the second, so a further modifier would take the value 4.
constexpr unsigned kDeclaration = 1, kReadonly = 2;
constexpr const char* kTokenModifiers[] = {"declaration", "readonly"};

// Upper-case hexadecimal, padded with zeros to at least digits places. A wider value is not cut:
// Hex(0x1234, 2) gives "1234".
std::string Hex(unsigned value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// ---- Documents, positions, places --------------------------------------------

const std::string& UriOf(const json& params) {
  // The reference points into params and lives no longer than it does. A request without these
  // members, or with a uri that is no string, makes the json library throw.
  return params.at("textDocument").at("uri").get_ref<const std::string&>();
}

// Null stands both for a document that is not open and for one of no language, so a request needs
// a single test for either.
const Document* DocumentOf(const json& params) {
  const auto open = state.documents.find(UriOf(params));
  if (open == state.documents.end() || open->second.language == Language::kNone) return nullptr;
  return &open->second;
}

// The cursor of params in document: its line's bytes and byte column;
// false for a position that is no integer pair within the document (a
// negative one too).
struct Cursor {
  std::uint32_t line = 0;
  std::string_view text;  // the line's bytes
  std::size_t column = 0;
};
bool CursorOf(const Document& document, const json& params, Cursor& cursor) {
  const json& position = params.at("position");
  const json& line = position.at("line");
  const json& character = position.at("character");
  // The library keeps signed and unsigned integers as different kinds; a signed one passes if it
  // is not negative, a fraction or a string does not.
  const auto natural = [](const json& n) {
    return n.is_number_unsigned() || (n.is_number_integer() && n.get<std::int64_t>() >= 0);
  };
  if (!natural(line) || !natural(character)) return false;
  const auto l = line.get<std::uint64_t>();
  if (l >= document.lines.LineCount()) return false;
  cursor.line = static_cast<std::uint32_t>(l);
  cursor.text = document.lines.Line(document.text, cursor.line);
  const auto c = character.get<std::uint64_t>();
  // A character equal to the line's length is allowed: it is the cursor behind the last character,
  // where completion is usually asked for.
  if (c > Utf16Length(cursor.text)) return false;
  cursor.column = ByteColumn(cursor.text, static_cast<std::size_t>(c));
  return true;
}

// The word a request points at: its document, line, the line's words and
// the word's index. False where the position names no word.
struct Pointed {
  // The words hold byte offsets and cursor.text is a view of the document's text, so nothing here
  // may be used once that text changes. Pointee and PointeeText index words unchecked and hold
  // only after PointedAt has returned true.
  const Document* document = nullptr;
  Cursor cursor;
  std::vector<Word> words;
  std::size_t index = 0;
  const Word& Pointee() const { return words[index]; }
  std::string_view PointeeText() const { return Pointee().Text(cursor.text); }
};
// Each step needs the one before it: the document gives the line, the line and its language give
// the words, and the byte column picks the word. After false, at may be filled in part.
bool PointedAt(const json& params, Pointed& at) {
  at.document = DocumentOf(params);
  if (!at.document || !CursorOf(*at.document, params, at.cursor)) return false;
  LineWords(at.document->language, at.cursor.text, at.words);
  const auto index = WordIndexAt(at.words, at.cursor.column);
  if (!index) return false;
  at.index = *index;
  return true;
}

// A position of an open document (UTF-16), or of a file the server does not
// hold (the byte column as it stands).
json PositionIn(const Document* document, std::uint32_t line, std::size_t column) {
  // With no text at hand the bytes cannot be counted as UTF-16 units, so the column goes out
  // unconverted; the two agree as long as the line is ASCII up to there.
  if (document == nullptr) return {{"line", line}, {"character", column}};
  const std::string_view bytes = document->lines.Line(document->text, line);
  return {{"line", line}, {"character", Utf16Length(bytes.substr(0, std::min(column, bytes.size())))}};
}

json RangeIn(const Document* document, std::uint32_t line, std::size_t begin, std::size_t end) {
  return {{"start", PositionIn(document, line, begin)}, {"end", PositionIn(document, line, end)}};
}

// The open document of a file of an analysis, by its path.
// The open document of file i of an analysis and its URI (null for a file
// the server does not hold).
const Document* DocumentOfFile(const Facts& facts, int i, std::string* uri) {
  // Null has two meanings which uri tells apart: for an index out of range uri is left untouched,
  // for a file that is not open it is set. Callers therefore pass an empty string and test it
  // afterwards.
  if (i < 0 || static_cast<std::size_t>(i) >= facts.analysis->fileUris.size()) return nullptr;
  *uri = facts.analysis->fileUris[i];
  const auto open = state.documents.find(*uri);
  return open == state.documents.end() ? nullptr : &open->second;
}

// The location of a name written at place, in the file it names.
// length: the name's bytes as the run read them.
json LocationOf(const Facts& facts, const asmcore::AnalysisPlace& place, std::size_t length) {
  // Still empty after the call when the place names no file of the analysis; the answer is then a
  // JSON null, which DocumentSymbols tests for and Definition hands on.
  std::string uri;
  const Document* document = DocumentOfFile(facts, place.file, &uri);
  if (uri.empty()) return nullptr;
  // The core counts physical lines from 1 and the protocol from 0; a place without a line falls on
  // the first one.
  const auto line = static_cast<std::uint32_t>(place.physicalLine > 0 ? place.physicalLine - 1 : 0);
  std::size_t begin = static_cast<std::size_t>(place.byte), end = begin + length;
  // Here begin and end count one byte a character, while the document holds some of them as two.
  // Each end is converted by itself: a name of "é1" at byte 0 has the end 2, which becomes byte 3
  // of the document and then UTF-16 column 2.
  if (document && document->latin1) {
    const std::string_view bytes = document->lines.Line(document->text, line);
    begin = DocumentColumn(bytes, begin);
    end = DocumentColumn(bytes, end);
  }
  return {{"uri", uri}, {"range", RangeIn(document, line, begin, end)}};
}

// A name of the run as the editor shows it: read as Latin-1 in a document
// shown so.
std::string Shown(const Facts& facts, const std::string& name) {
  // The way back from ToLatin1: the byte E9 becomes C3 A9. Use it for text sent to the editor
  // only; lookups in the maps of Facts and the lengths given to LocationOf need the name as the
  // run read it.
  if (!facts.latin1) return name;
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    out += u < 0x80 ? std::string(1, c)
                    : std::string{static_cast<char>(0xC0 | (u >> 6)), static_cast<char>(0x80 | (u & 0x3F))};
  }
  return out;
}

// The file is named as the run opened it, not by its URI, and the line counts from 1. Empty for a
// place in no file.
std::string PlaceText(const Facts& facts, const asmcore::AnalysisPlace& place) {
  if (place.file < 0 || static_cast<std::size_t>(place.file) >= facts.result->files.size()) return "";
  return facts.result->files[place.file] + ':' + std::to_string(place.physicalLine);
}

// ---- What the core found -------------------------------------------------------

const Facts* FactsOf(const std::string& uri) {
  // Stands in for the analysis of a document that has none yet. The result is therefore never
  // null, and callers dereference it without a test.
  static const DocumentAnalysis kNone;
  FeatureState& features = state.features;
  // Drops the facts of closed documents, but only once more are kept than documents are open. It
  // runs before the reference to this document's entry is taken below.
  if (features.kept.size() > state.documents.size()) {
    for (auto k = features.kept.begin(); k != features.kept.end();)
      k = state.documents.contains(k->first) ? std::next(k) : features.kept.erase(k);
  }
  // Makes an entry with no facts for a new URI, which is why the next line tests the facts before
  // the generation.
  FeatureState::Kept& kept = features.kept[uri];
  // The facts point into state.analyses and hold indexes into its vectors, so they may be reused
  // only while the generation stands still. Whatever changes an analysis has to move the
  // generation on, or old pointers would be handed out here.
  if (kept.facts && kept.generation == features.generation) return kept.facts.get();
  const auto analysis = state.analyses.find(uri);
  auto facts = std::make_shared<Facts>();
  facts->analysis = analysis == state.analyses.end() ? &kNone : &analysis->second;
  facts->result = &facts->analysis->result;
  facts->self = facts->analysis->main;
  const auto open = state.documents.find(uri);
  facts->latin1 = open != state.documents.end() && open->second.latin1;
  for (std::size_t i = 0; i < facts->result->symbols.size(); ++i)
    facts->symbols.emplace(facts->result->symbols[i].name, i);
  for (std::size_t i = 0; i < facts->result->instructions.size(); ++i)
    facts->instructions.emplace(facts->result->instructions[i].definition.name, i);
  // Replaces the older facts of this document. A pointer from an earlier call should not be held
  // across requests, since this may release what it points to.
  kept = {features.generation, std::move(facts)};
  return kept.facts.get();
}

// The symbol or instruction of a word of the document.
const asmcore::AnalysisSymbol* SymbolNamed(const Facts& facts, std::string_view word) {
  // The keys are names in the bytes the run read. A word from a document shown as Latin-1 comes in
  // UTF-8 and must be turned back first, or a name with a character above 7F would not be found.
  const auto found = facts.symbols.find(facts.latin1 ? ToLatin1(word) : std::string(word));
  return found == facts.symbols.end() ? nullptr : &facts.result->symbols[found->second];
}

const asmcore::AnalysisInstruction* InstructionNamed(const Facts& facts, std::string_view word) {
  const auto found = facts.instructions.find(facts.latin1 ? ToLatin1(word) : std::string(word));
  return found == facts.instructions.end() ? nullptr : &facts.result->instructions[found->second];
}

bool InSelf(const Facts& facts, const asmcore::AnalysisPlace& place) {
  // Both numbers are -1 when unknown; without the second test a place in no file would count as
  // lying in a document the run did not read.
  return place.file == facts.self && facts.self >= 0;
}

// ---- Texts -------------------------------------------------------------------

std::string ValueText(std::uint16_t value) { return Hex(value, 4) + " hex, " + std::to_string(value) + " decimal"; }

// The dm line of d, named name.
std::string InstructionText(const asmcore::InstructionDefinition& d, const std::string& name) {
  // An opcode of 12 hex with a word operand, not relative, named lda, gives "lda dm 12h,2,0:
  // opcode 12, a word operand, absolute, 3 bytes".
  static constexpr const char* kSizes[] = {"no operand", "a byte operand", "a word operand"};
  // The dm part shows the opcode whole, the part after the colon its low byte only. An operand
  // size outside 0 to 2 takes the first text, so that the table is not read past its ends.
  std::string text = name + " dm " + Hex(d.opcode, 2) + "h," + std::to_string(d.operandSize) + ',' +
                     (d.relative ? "1" : "0") + ": opcode " + Hex(d.opcode & 0xFFu, 2) + ", " +
                     kSizes[d.operandSize < 0 || d.operandSize > 2 ? 0 : d.operandSize];
  if (d.operandSize > 0) text += d.relative ? ", relative (pcr)" : ", absolute";
  text += ", " + std::to_string(1 + d.operandSize) + (d.operandSize == 0 ? " byte" : " bytes");
  return text;
}

std::string FieldText(const FieldPlace& f) {
  // The width follows from the mask by cases, and any mask not named here counts as 8 bits; a
  // field of another width needs its own case. With shift 4 and mask 1F the text reads "bits 4-8,
  // mask 1F".
  const int width = f.mask == 1 ? 1 : f.mask == 0x1F ? 5 : f.mask == 0x3F ? 6 : 8;
  std::string text = std::string(f.name) + ": " + (f.address ? "address" : "word");
  text += width == 1 ? " bit " + std::to_string(f.shift)
                     : " bits " + std::to_string(f.shift) + '-' + std::to_string(f.shift + width - 1);
  text += ", mask " + Hex(f.mask, 2);
  if (f.control) text += "; a control, active low: named, it is 0, else 1";
  if (f.name == "flg") text += "; 888 writes the word under both flags";
  return text;
}

std::string FunctionText(unsigned number) {
  // The number goes to FunctionOf unchecked; callers mask it first.
  const FunctionRow& row = FunctionOf(number);
  return "fun " + std::to_string(number) + ": " + std::string(row.name) + ", " + std::string(row.rule);
}

// The words the Brevik statement on line composed: "002A C1DE25" each.
std::string WordsText(const Facts& facts, std::uint32_t line, const asmcore::AnalysisWord** first) {
  // One text line for each word, in the order of the result. Where the line composed nothing, the
  // text is empty and first is null; otherwise first points into the analysis and lives as long as
  // it.
  std::string text;
  *first = nullptr;
  for (const asmcore::AnalysisWord& w : facts.result->words) {
    // Drops words composed by included files, whose line numbers could be the same; line counts
    // from 0, physicalLine from 1.
    if (!InSelf(facts, w.place) || w.place.physicalLine != static_cast<long>(line) + 1) continue;
    if (!*first) *first = &w;
    if (!text.empty()) text += '\n';
    text += Hex(w.address, 4) + ' ' + Hex(w.word, 6);
  }
  return text;
}

// The masked value of field f on line: from the words the line composed
// (the first of them), else from a number written after "f=".
std::string MaskedText(const Facts* facts, const FieldPlace& f, std::uint32_t line, std::string_view text,
                       const std::vector<Word>& words, std::size_t index) {
  // The composed word comes first because it holds what the run really made of the line; WordsText
  // is called for its first word alone and its text is dropped.
  const asmcore::AnalysisWord* word = nullptr;
  if (facts) WordsText(*facts, line, &word);
  std::optional<unsigned> value;
  if (word) {
    // With shift 4 and mask 1F, a word of 000150 gives 150 >> 4 = 15 hex, shown as "here: 15 hex,
    // 21 decimal".
    value = ((f.address ? word->address : word->word) >> f.shift) & f.mask;
  } else if (index + 2 < words.size() && words[index + 1].Text(text) == "=") {
    if (const auto v = NumberValue(Language::kBrevik, text, words, index + 2)) value = *v & f.mask;
  }
  // A number written for flg is not shown without a composed word, since 888 there stands for a
  // way of writing and not for the field's bits.
  if (!value || (f.name == "flg" && !word)) return "";
  return "\nhere: " + Hex(*value, 2) + " hex, " + std::to_string(*value) + " decimal";
}

// Sent as plain text, so that the editor does not read characters of a name as markup. The range
// makes it mark the whole word, wherever in it the cursor is.
json HoverJson(std::string text, const Document& document, const Cursor& cursor, const Word& word) {
  return {{"contents", {{"kind", "plaintext"}, {"value", std::move(text)}}},
          {"range", RangeIn(&document, cursor.line, word.begin, word.end)}};
}

// After "fun=": the 32 function numbers.
bool AfterFunEquals(std::string_view text, const std::vector<Word>& words, std::size_t column) {
  std::size_t before = 0;  // the words wholly before the one being typed
  while (before < words.size() && words[before].end < column) ++before;
  // A word that ends at the cursor is still being typed if it is a number, else it is complete. In
  // "fun=" at column 4 the "=" is counted, and in "fun=1" at column 5 the "1" is not, so both
  // answer true; in "fun=1 " at column 6 the "1" lies before the cursor and the answer is false.
  if (before < words.size() && words[before].end == column && !IsNumberToken(words[before].Text(text))) ++before;
  return before >= 2 && words[before - 1].Text(text) == "=" && words[before - 2].Text(text) == "fun";
}

// The dm lines read before line of the document: its own above it, and an
// include's where its include line stands above it (taken as the first
// include line after the document's last dm line before them).
std::vector<const asmcore::AnalysisInstruction*> InstructionsAbove(const Facts& facts, const Document& document,
                                                                   std::uint32_t line) {
  long lastInclude = 0;  // the last include line above line, from 1
  std::vector<Word> words;
  for (std::uint32_t l = 0; l < document.lines.LineCount() && l < line; ++l) {
    const std::string_view text = document.lines.Line(document.text, l);
    // A plain search first, so that only the few lines that hold the text are split into words;
    // the role check below then rejects it in any other place.
    if (text.find("include") == std::string_view::npos) continue;
    LineWords(Language::kTolvo, text, words);
    for (const Word& w : words)
      if (w.role == WordRole::kStatement && w.Text(text) == "include") lastInclude = l + 1;
  }
  std::vector<const asmcore::AnalysisInstruction*> above;
  long lastOwn = 0;
  // Relies on the result listing the instructions in the order the run read them, with those of an
  // include between the document's own.
  for (const asmcore::AnalysisInstruction& i : facts.result->instructions) {
    if (InSelf(facts, i.place)) {
      if (i.place.physicalLine > static_cast<long>(line)) break;
      lastOwn = i.place.physicalLine;
      above.push_back(&i);
      continue;
    }
    if (lastInclude > lastOwn) above.push_back(&i);  // an include line stands between
  }
  return above;
}

}  // namespace

void AddFeatureCapabilities(const json&, json& capabilities) {
  // The trigger makes the editor ask as soon as "=" is typed, which is when Completion can offer
  // the function numbers after "fun".
  capabilities["completionProvider"] = {{"triggerCharacters", {"="}}};
  capabilities["hoverProvider"] = true;
  capabilities["definitionProvider"] = true;
  capabilities["referencesProvider"] = true;
  capabilities["documentSymbolProvider"] = true;
  capabilities["semanticTokensProvider"] = {
      {"legend", {{"tokenTypes", kTokenTypes}, {"tokenModifiers", kTokenModifiers}}}, {"full", true}};
}

// ---- The requests --------------------------------------------------------------

json Completion(const json& params) {
  // The items are not narrowed by what is already typed, which is left to the editor. An unknown
  // document or a bad position gives an empty list.
  json items = json::array();
  const Document* document = DocumentOf(params);
  Cursor cursor;
  if (!document || !CursorOf(*document, params, cursor)) return items;
  const auto add = [&](std::string label, int kind, std::string detail) {
    json item = {{"label", std::move(label)}, {"kind", kind}};
    if (!detail.empty()) item["detail"] = std::move(detail);
    items.push_back(std::move(item));
  };
  std::vector<Word> words;
  LineWords(document->language, cursor.text, words);
  const Facts& facts = *FactsOf(UriOf(params));
  if (document->language == Language::kBrevik) {
    if (AfterFunEquals(cursor.text, words, cursor.column)) {
      for (unsigned n = 0; n < kFunctionCount; ++n) {
        add(std::to_string(n) + ' ' + std::string(FunctionOf(n).name), kCompletionValue,
            std::string(FunctionOf(n).rule));
        // The label also carries the function's name, but the number alone is inserted and
        // matched. The sort text has two hex digits, 02 before 0A, because editors compare it as
        // text and would put "10" before "2".
        items.back()["insertText"] = std::to_string(n);
        items.back()["filterText"] = std::to_string(n);
        items.back()["sortText"] = Hex(n, 2);
      }
      return items;
    }
    for (const std::string_view word : kBrevikStatements) add(std::string(word), kCompletionKeyword, "statement");
    for (int i = 0; i < kFieldCount; ++i) add(std::string(Fields()[i].name), kCompletionField, FieldText(Fields()[i]));
  } else {
    for (const std::string_view word : kTolvoDirectives) add(std::string(word), kCompletionKeyword, "directive");
    for (const asmcore::AnalysisInstruction* i : InstructionsAbove(facts, *document, cursor.line))
      add(Shown(facts, i->definition.name), kCompletionFunction,
          InstructionText(i->definition, Shown(facts, i->definition.name)));
  }
  // Unlike the instructions, symbols are offered wherever they are defined, below the cursor and
  // in included files too.
  for (const asmcore::AnalysisSymbol& s : facts.result->symbols)
    add(Shown(facts, s.name), s.equ ? kCompletionConstant : kCompletionVariable,
        (s.equ ? "equ " : "label ") + ValueText(s.value));
  return items;
}

json Hover(const json& params) {
  Pointed at;
  if (!PointedAt(params, at)) return nullptr;
  const Document* document = at.document;
  const Cursor& cursor = at.cursor;
  const std::vector<Word>& words = at.words;
  const std::size_t index = at.index;
  const Word& word = at.Pointee();
  const std::string_view text = at.PointeeText();
  const Language language = document->language;
  if (word.role == WordRole::kString) return nullptr;
  // Numbers come before any lookup of names and need no analysis, so they are explained even where
  // the run found nothing.
  if (const auto value = NumberValue(language, cursor.text, words, index)) {
    std::string shown = ValueText(*value);
    const bool afterFun =
        index >= 2 && words[index - 1].Text(cursor.text) == "=" && words[index - 2].Text(cursor.text) == "fun";
    // The same with a "#" between the "=" and the number, which is a word of its own and moves the
    // others back by one.
    const bool afterFunHash = index >= 3 && words[index - 1].Text(cursor.text) == "#" &&
                              words[index - 2].Text(cursor.text) == "=" && words[index - 3].Text(cursor.text) == "fun";
    if (language == Language::kBrevik && (afterFun || afterFunHash))
      shown = FunctionText(*value & 0x1Fu) + '\n' + shown;
    return HoverJson(std::move(shown), *document, cursor, word);
  }
  const Facts& facts = *FactsOf(UriOf(params));
  if (language == Language::kBrevik) {
    // For these statements the hover shows the words the line composed; where there are none, no
    // hover is given at all.
    if (word.role == WordRole::kStatement && (text == "code" || text == "if" || text == "else")) {
      const asmcore::AnalysisWord* first = nullptr;
      std::string shown = WordsText(facts, cursor.line, &first);
      if (shown.empty()) return nullptr;
      return HoverJson(std::move(shown), *document, cursor, word);
    }
    // A label spelt like a field is not explained as one; it goes on to the symbol lookup at the
    // end.
    if (word.role != WordRole::kLabel) {
      if (const FieldPlace* f = FindField(text)) {
        std::string shown = FieldText(*f) + MaskedText(&facts, *f, cursor.line, cursor.text, words, index);
        if (f->name == "fun") {
          const asmcore::AnalysisWord* first = nullptr;
          WordsText(facts, cursor.line, &first);
          // As in MaskedText, the composed word decides and the written number is used only where
          // the line composed none.
          std::optional<unsigned> number;
          if (first)
            number = (first->word >> f->shift) & f->mask;
          else if (index + 1 < words.size() && words[index + 1].Text(cursor.text) == "=")
            if (const auto v = NumberValue(language, cursor.text, words, index + 2)) number = *v & f->mask;
          if (number) shown += '\n' + FunctionText(*number);
        }
        return HoverJson(std::move(shown), *document, cursor, word);
      }
    }
  } else if (const asmcore::AnalysisInstruction* i = InstructionNamed(facts, text)) {
    return HoverJson(
        InstructionText(i->definition, Shown(facts, i->definition.name)) + "\ndefined at " + PlaceText(facts, i->place),
        *document, cursor, word);
  }
  // Reached by both languages once nothing above has matched, so a Tolvo name that is both an
  // instruction and a symbol shows as the instruction.
  if (const asmcore::AnalysisSymbol* s = SymbolNamed(facts, text)) {
    return HoverJson(std::string(s->equ ? "equ " : "label ") + Shown(facts, s->name) + " = " + ValueText(s->value) +
                         "\ndefined at " + PlaceText(facts, s->place),
                     *document, cursor, word);
  }
  return nullptr;
}

json Definition(const json& params) {
  Pointed at;
  if (!PointedAt(params, at)) return nullptr;
  const Document* document = at.document;
  const std::string_view text = at.PointeeText();
  const Facts& facts = *FactsOf(UriOf(params));
  if (at.Pointee().role == WordRole::kString) {
    // Only the string right behind the word include names a file; any other string has no
    // definition.
    if (at.index == 0 || at.words[at.index - 1].Text(at.cursor.text) != "include") return nullptr;
    std::string_view name = text.substr(1);
    // The closing quote may not be typed yet, so it is taken off only where it stands.
    if (!name.empty() && name.back() == '"') name.remove_suffix(1);
    // The file the run opened for it: the first of the analysis' files
    // whose name is a search form of it (as written, in each -I folder,
    // beside the document).
    const std::vector<std::string>& files = facts.result->files;
    const std::string own = facts.self >= 0 ? files[facts.self] : std::string();
    std::vector<std::string> forms = {std::string(name)};
    for (const std::string& f : state.workspace.includeFolders) forms.push_back(f + '/' + std::string(name));
    // For a document run as "src/main.asm" and the name "d.inc" this adds "src/d.inc"; the cut
    // keeps the slash.
    if (own.find('/') != std::string::npos) forms.push_back(own.substr(0, own.rfind('/') + 1) + std::string(name));
    // The forms are the outer loop, so an earlier form wins whatever the order of the files.
    for (const std::string& form : forms) {
      for (std::size_t i = 0; i < files.size(); ++i) {
        std::string uri;
        // The call serves only to fill uri, its result is ignored: an include can be opened from
        // here without being open in the editor.
        if (files[i] != form || (DocumentOfFile(facts, static_cast<int>(i), &uri), uri.empty())) continue;
        const json start = {{"line", 0}, {"character", 0}};
        // An empty range at the very start of the file, as the include line names no place in it.
        return {{"uri", uri}, {"range", {{"start", start}, {"end", start}}}};
      }
    }
    return nullptr;
  }
  // Instructions before symbols, as in Hover, so that both requests speak of the same thing. The
  // lengths passed here are those of the names as the run read them, which LocationOf expects.
  if (document->language == Language::kTolvo) {
    if (const asmcore::AnalysisInstruction* i = InstructionNamed(facts, text))
      return LocationOf(facts, i->place, i->definition.name.size());
  }
  if (const asmcore::AnalysisSymbol* s = SymbolNamed(facts, text)) return LocationOf(facts, s->place, s->name.size());
  return nullptr;
}

json References(const json& params) {
  json found = json::array();
  Pointed at;
  if (!PointedAt(params, at) || at.Pointee().role == WordRole::kString) return found;
  const std::string name(at.PointeeText());
  const Facts& facts = *FactsOf(UriOf(params));
  // Only labels and equ names are searched for; an instruction's name that is no symbol gives an
  // empty list.
  if (!SymbolNamed(facts, name)) return found;
  std::vector<Word> words;
  const auto context = params.find("context");
  // Without a context the words in label position, which define the name, are left out.
  const bool declaration =
      context != params.end() && context->is_object() && context->value("includeDeclaration", false);
  // The words of that name in every file of the analysis the server holds.
  std::vector<const Document*> searched;
  for (std::size_t i = 0; i < facts.result->files.size(); ++i) {
    std::string uri;
    const Document* open = DocumentOfFile(facts, static_cast<int>(i), &uri);
    // One document can stand in the analysis under several names, such as "d.inc" and "./d.inc";
    // searching it once keeps its places from being listed twice.
    if (!open || std::find(searched.begin(), searched.end(), open) != searched.end()) continue;
    searched.push_back(open);
    for (std::uint32_t l = 0; l < open->lines.LineCount(); ++l) {
      const std::string_view text = open->lines.Line(open->text, l);
      // Skips the splitting into words for lines that cannot match. The full comparison below is
      // still needed, because the name may be part of a longer word here.
      if (text.find(name) == std::string_view::npos) continue;
      LineWords(open->language, text, words);
      for (const Word& w : words) {
        if (w.role == WordRole::kString || w.Text(text) != name) continue;
        if (w.role == WordRole::kLabel && !declaration) continue;
        found.push_back({{"uri", uri}, {"range", RangeIn(open, l, w.begin, w.end)}});
      }
    }
  }
  return found;
}

json DocumentSymbols(const json& params) {
  json symbols = json::array();
  const Document* document = DocumentOf(params);
  if (!document) return symbols;
  const Facts& facts = *FactsOf(UriOf(params));
  const auto add = [&](const std::string& name, int kind, std::string detail, const asmcore::AnalysisPlace& place) {
    // A symbol from an included file belongs to that file's own outline, and its line would point
    // at unrelated text here.
    if (!InSelf(facts, place) || name.empty()) return;
    const json at = LocationOf(facts, place, name.size());
    if (at.is_null()) return;
    const std::string_view line =
        document->lines.Line(document->text, at["range"]["start"]["line"].get<std::uint32_t>());
    // The whole line, because the protocol wants the selection range to lie within this one.
    json range = RangeIn(document, at["range"]["start"]["line"].get<std::uint32_t>(), 0, line.size());
    symbols.push_back({{"name", Shown(facts, name)},
                       {"kind", kind},
                       {"detail", std::move(detail)},
                       {"range", std::move(range)},
                       {"selectionRange", at["range"]}});
  };
  for (const asmcore::AnalysisSymbol& s : facts.result->symbols)
    add(s.name, s.equ ? kSymbolConstant : kSymbolFunction, (s.equ ? "equ " : "label ") + ValueText(s.value), s.place);
  for (const asmcore::AnalysisInstruction& i : facts.result->instructions)
    add(i.definition.name, kSymbolMethod, InstructionText(i.definition, Shown(facts, i.definition.name)), i.place);
  return symbols;
}

json SemanticTokens(const json& params) {
  json data = json::array();
  const Document* document = DocumentOf(params);
  if (!document) return {{"data", data}};
  const Facts& facts = *FactsOf(UriOf(params));
  const Language language = document->language;
  std::vector<Word> words;
  // The protocol gives each token relative to the one before it, so these two hold the start of
  // the last token sent, not of the last word seen.
  std::uint32_t lastLine = 0;
  std::size_t lastUnits = 0;
  for (std::uint32_t l = 0; l < document->lines.LineCount(); ++l) {
    const std::string_view text = document->lines.Line(document->text, l);
    LineWords(language, text, words);
    std::size_t units = 0, unitsAt = 0;  // the UTF-16 units of text before byte unitsAt
    for (std::size_t k = 0; k < words.size(); ++k) {
      const Word& w = words[k];
      const std::string_view token = w.Text(text);
      // The first match in the chain below decides, and a word that matches nothing stays at -1
      // and is not sent. An instruction's name in label position comes last, after the symbols.
      int type = -1;
      unsigned modifiers = 0;
      const asmcore::AnalysisSymbol* symbol = nullptr;
      if (w.role == WordRole::kString) {
        type = kString;
      } else if (NumberValue(language, text, words, k) || (token == "#" && k + 1 < words.size())) {
        type = kNumber;
      } else if (language == Language::kBrevik && w.role != WordRole::kLabel && FindField(token)) {
        type = kProperty;
      } else if (w.role == WordRole::kStatement &&
                 (language == Language::kBrevik ? std::find(std::begin(kBrevikStatements), std::end(kBrevikStatements),
                                                            token) != std::end(kBrevikStatements)
                                                : std::find(std::begin(kTolvoDirectives), std::end(kTolvoDirectives),
                                                            token) != std::end(kTolvoDirectives))) {
        type = kKeyword;
      } else if (language == Language::kTolvo && w.role != WordRole::kLabel && InstructionNamed(facts, token)) {
        type = kFunction;
      } else if ((symbol = SymbolNamed(facts, token)) != nullptr) {
        type = kVariable;
        if (w.role == WordRole::kLabel) modifiers |= kDeclaration;
        if (symbol->equ) modifiers |= kReadonly;
      } else if (language == Language::kTolvo && w.role == WordRole::kLabel && InstructionNamed(facts, token)) {
        type = kFunction;
        modifiers |= kDeclaration;
      }
      if (type < 0) continue;
      // Counts only the text since the last token sent, so a long line is not measured anew for
      // each word. It needs the words in rising order of begin.
      units += Utf16Length(text.substr(unitsAt, w.begin - unitsAt));
      unitsAt = w.begin;
      const std::size_t length = Utf16Length(token);
      const std::uint32_t deltaLine = l - lastLine;
      data.push_back(deltaLine);
      data.push_back(deltaLine == 0 ? units - lastUnits : units);
      data.push_back(length);
      data.push_back(type);
      data.push_back(modifiers);
      // Set only here, after a token is sent; moving them on for a skipped word would shift every
      // later token.
      lastLine = l;
      lastUnits = units;
    }
  }
  return {{"data", std::move(data)}};
}

}  // namespace langserver
