// The two-pass driver: command line, symbol table, passes, output files.
#include <cstring>
#include <ctime>
#include <new>

#include "asmcore/core.h"
#include "common/end_run.h"

namespace asmcore {

Core core;

void ResetCore() {
  SourceReader& r = core.reader;
  while (r.includeDepth > 0) CloseInclude();
  CloseSourceFile(r.file);
  core.object.Close();
  core.listing.Close();
  const ProgramSteps* program = core.program;
  core.~Core();
  new (&core) Core();
  core.program = program;
  core.classes = program ? ClassesOf(program->dialect) : nullptr;
}

void PrepareSymbolTable() {
  core.symbols.reset(new (std::nothrow) SymbolEntry[kSymbolSlots]);
  if (!core.symbols) FatalText("Memory Over");
  Clear();
  core.program->registerKeywords();
  core.plusSlot = FindSymbol("+");
  core.minusSlot = FindSymbol("-");
}

void PrintUsage() {
  const ProgramSteps& p = *core.program;
  std::printf("Brevik.exe  MicroCode Assembler for Tarvex %s Wendry\n", p.version);
  std::fputs("    Useage: Brevik [Option] <SourceFileName>\n", stdout);
  std::fputs("    Option: -L     Output Assemble List to 'A.LST'\n", stdout);
  std::fputs("            -V     Verbose mode\n", stdout);
  std::fputs("            -Oname Output Object code to 'name'\n", stdout);
  std::printf("                   (default 'name' is '%s')\n", p.defaultObject);
  common::EndRun(1);
}

namespace {

// On DOS "/" introduces options; on Linux it also begins every absolute
// path, so an argument with a second "/" is taken as a file name.
bool IsOption(const char* arg) {
  if (arg[0] == '-') return true;
  return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr;
}

}  // namespace

void ParseCommandLine(int argc, char** argv) {
  AssemblerOptions& o = core.options;
  o = AssemblerOptions();
  o.objectName = core.program->defaultObject;
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!IsOption(arg)) {
      o.sourceName = arg;
      continue;
    }
    switch (arg[1]) {
      case 'L': case 'l': o.listing = true; break;
      case 'V': case 'v': o.verbose = true; break;
      case 'O': case 'o': o.objectName = arg + 2; break;
      default: {
        std::string text = std::string("Parameter Error '") + arg + "'\n";
        FatalText(text.c_str());
      }
    }
  }
}

void RunPass(int n) {
  const ProgramSteps& p = *core.program;
  core.pass = n;
  std::printf("Pass %d\n", n);
  core.reader.lineNumber = 0;
  p.beginPass();
  while (ReadLine()) {
    p.beforeLine();
    p.assembleLine();
    if (n == 2 && core.options.listing) p.listLine();
  }
  if (core.reader.file.failed) FatalRead(core.reader.fileName.c_str());
}

namespace {

void OpenSource() {
  SourceReader& r = core.reader;
  r.fileName = core.options.sourceName;
  if (!OpenSourceFile(r.file, r.fileName.c_str())) FatalOpen(r.fileName.c_str());
}

void CloseSource() {
  SourceReader& r = core.reader;
  if (!CloseSourceFile(r.file)) FatalRead(core.options.sourceName.c_str());
}

}  // namespace

void RunAssembler(const ProgramSteps& program, int argc, char** argv) {
  core.program = &program;
  ResetCore();
  common::SetMemoryText("Memory Over\n");
  if (argc < 2) PrintUsage();
  ParseCommandLine(argc, argv);
  const AssemblerOptions& o = core.options;
  const std::time_t start = std::time(nullptr);
  if (o.verbose) std::printf("LabelTable size 0x%08lx\n", kSymbolTableBytes);

  PrepareSymbolTable();

  OpenSource();
  RunPass(1);
  CloseSource();
  OpenSource();
  if (!core.object.Create(o.objectName.c_str())) FatalOpen(o.objectName.c_str());
  if (o.listing && !core.listing.Create(o.listingName)) FatalOpen(o.listingName);
  RunPass(2);
  if (program.afterPass2) program.afterPass2();
  if (o.listing) {
    SortSymbols();
    program.writeListingTables();
  }
  CloseSource();
  if (!core.object.Close()) FatalWrite(o.objectName.c_str());
  if (o.listing && !core.listing.Close()) FatalWrite(o.listingName);
  if (o.verbose) std::printf("Time = %ldsec\n", static_cast<long>(std::time(nullptr) - start));
  common::EndRun(0);
}

}  // namespace asmcore
