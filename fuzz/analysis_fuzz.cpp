// An analysis (asmcore/analysis.h) of any text as Tolvo and as Brevik, held
// to a run of the same sources. For Tolvo the input is cut at each line
// "---" into the main source "m.asm" and the files "1", "2" and "3" (the
// rest goes into "3"), given as buffers, and also written for the run; "s"
// on the disk includes itself and "d" is a folder. For Brevik the whole
// input is "m.mic". The promises: the analysis ends complete exactly when
// the run ends with status 0; its gcc-form lines are those the run prints;
// every place lies in the bytes of its source (or just behind its line's
// feed, where the scanner went); and the analysis leaves no
// file behind.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "asmcore/tests/analysis_lines.h"
#include "fuzz/assembler.h"
#include "microasm/microcode.h"
#include "progasm/program.h"

namespace {

std::size_t EntryCount() {
  std::size_t n = 0;
  for (auto it = std::filesystem::directory_iterator("."); it != std::filesystem::directory_iterator(); ++it) ++n;
  return n;
}

// Every place of r with a physical line stands within the bytes of its source.
void CheckPlaces(const asmcore::AnalysisResult& r, const std::vector<asmcore::SourceBuffer>& buffers) {
  auto check = [&](const asmcore::AnalysisPlace& p) {
    if (p.file < 0 || p.physicalLine == 0) return;
    const std::string& name = r.files.at(p.file);
    std::string disk;
    std::string_view text;
    for (const auto& b : buffers) {
      if (b.name == name) text = b.text;
    }
    if (text.data() == nullptr) {
      disk = inprocess::ReadFile(name.c_str());
      text = disk;
    }
    std::size_t start = 0;
    for (long line = 1; line < p.physicalLine; ++line) {
      start = text.find('\n', start);
      if (start == std::string_view::npos) fuzz::Broken("a place past the last line of its source");
      ++start;
    }
    const std::size_t end = std::min(text.find('\n', start), text.size());
    // Where the scanner went past the line feed (Tolvo reads it as a
    // blank), the column stands behind it, as the run's does.
    if (p.byte < 0 || static_cast<std::size_t>(p.byte) > end - start + 1) fuzz::Broken("a place past its line's end");
  };
  if (r.error) check(r.error->place);
  for (const auto& w : r.warnings) {
    check(w.place);
    for (const auto& n : w.notes) check(n.place);
  }
  for (const auto& s : r.symbols) check(s.place);
  for (const auto& i : r.instructions) check(i.place);
  for (const auto& w : r.words) check(w.place);
}

// Analyses main among buffers with analyse, then runs the program on the
// same files, and holds the two to each other.
template <typename Analyse, typename Run>
void Compare(Analyse analyse, Run run, const char* program, const std::vector<asmcore::SourceBuffer>& buffers) {
  // The last run's object is no source of this one.
  std::remove("A.HEX");
  std::remove("A.ZEP");
  const std::size_t before = EntryCount();
  const asmcore::AnalysisResult r = analyse(buffers[0].name, buffers, asmcore::AnalysisOptions());
  if (EntryCount() != before) fuzz::Broken("an analysis left a file");
  CheckPlaces(r, buffers);
  inprocess::CaughtStreams caught;
  const int status = fuzz::RunProgram(run, {program, buffers[0].name});
  const std::string err = caught.Take().second;
  if ((status == 0) != r.complete) fuzz::Broken("an analysis and a run end differently");
  if (asmcore::testing::GccLines(r) != asmcore::testing::GccLinesOf(err, program))
    fuzz::Broken("an analysis gives other gcc-form lines than a run");
}

}  // namespace

TARVEX_FUZZ_SET_UP(fuzz::SetUpTolvoFolder)

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::vector<std::string_view> parts = fuzz::WriteTolvoFiles(data, size);
  std::vector<asmcore::SourceBuffer> buffers;
  for (std::size_t i = 0; i < parts.size(); ++i) buffers.push_back({fuzz::kTolvoFiles[i], parts[i]});
  Compare(progasm::AnalyseTolvo, progasm::RunTolvo, "Tolvo", buffers);
  fuzz::WriteFile("m.mic", data, size);
  const std::string_view input(reinterpret_cast<const char*>(data), size);
  Compare(microasm::AnalyseBrevik, microasm::RunBrevik, "Brevik", {{"m.mic", input}});
  return 0;
}
