// The two-pass driver: command line, symbol table, passes, output files.
#include <cerrno>
#include <cstring>
#include <ctime>
#include <strings.h>
#include <string>
#include <vector>
#include <new>

#include "asmcore/core_internal.h"
#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "common/notes.h"
#include "common/reset_state.h"

namespace asmcore {

// Runs one assembly from the command line to the exit status. RunAssembler resets the shared core,
// fills core.options, builds the symbol table and reads the source twice through ReadPass, calling
// the dialect's AssemblerSteps for each line. Pass 1 counts a name without a definition as 0; pass
// 2 has the output files open and treats such a name as an error. The parts pass their data
// through this one global, so the assembler must be set before the reset and the symbol table
// prepared before the first pass. Failures do not come back to the caller: they end the run where
// they are found.
Core core;

void ResetCore() {
  SourceReader& r = core.reader;
  while (r.includeDepth > 0) CloseInclude();
  CloseSourceFile(r.file);
  core.object.file.Close();
  core.listing.file.Close();
  const AssemblerSteps* program = core.assembler;
  common::ResetState(core);
  core.assembler = program;
  core.classes = program ? ClassesOf(program->dialect) : nullptr;
  if (program) {
    // The assembler names the program (the definitions reader, without a
    // name, leaves the running program's).
    if (program->name) {
      common::SetProgramName(program->dialect == Dialect::kTolvo ? common::ProgramId("Tolvo")
                                                                 : common::ProgramId("Brevik"));
    }
    program->resetState();
  }
}

void PrepareSymbolTable() {
  // With nothrow a failed allocation gives null and reaches the documented message instead of
  // throwing.
  core.symbols.reset(new (std::nothrow) SymbolEntry[kSymbolSlots]);
  if (!core.symbols) FatalText("Memory Over");
  Clear();
  core.assembler->registerKeywords();
  // Looked up once, after the keywords are registered. EvaluateExpression takes a "+" or "-" as an
  // operator only while its slot is not kNotFound.
  core.plusSlot = FindSymbol("+");
  core.minusSlot = FindSymbol("-");
}

void CreateOutput(AssemblerOutput& out, const std::string& name, const std::string& hint) {
  out.name = name;
  if (!out.file.Create(name.c_str())) FatalOpen(name.c_str(), hint);
  common::MessagesAwayFrom(out.file);
}

void CloseOutput(AssemblerOutput& out) {
  if (!out.file.Close()) FatalWrite(out);
}

void ReadPass(int n, bool listing, WarningSet warnings) {
  const AssemblerSteps& p = *core.assembler;
  core.pass = n;
  core.warn = warnings;
  core.reader.lineNumber = 0;
  p.beginPass(listing);
  while (ReadLine()) {
    p.beforeLine();
    p.assembleLine();
    if (listing) p.listLine();
  }
  if (core.reader.file.failed) FatalRead(core.reader.fileName.c_str(), core.reader.file.error);
}

void OpenSource(const std::string& name) {
  SourceReader& r = core.reader;
  r.fileName = name;
  if (!OpenSourceFile(r.file, r.fileName.c_str())) {
    if (r.fileName.empty()) {
      common::Note("no source file named; try '%s --help'", ReportName());
    } else {
      common::NoteFailure("open", r.fileName.c_str(), errno);
    }
    FatalOpen(r.fileName.c_str(), core.options.includeHint);
  }
}

void CloseSource() {
  SourceReader& r = core.reader;
  // A source served from kept chunks has no stream, so closing it cannot fail.
  if (!CloseSourceFile(r.file)) FatalRead(r.fileName.c_str(), errno);
}

namespace {

// Tolvo too prints Brevik's usage text, "Useage" and "Brevik.exe" included,
// only its version and default object differing: the board's own text, do
// not mend it.
[[noreturn]] void PrintUsage() {
  const AssemblerSteps& p = *core.assembler;
  std::printf("Brevik.exe  MicroCode Assembler for Tarvex %s Wendry\n", p.version);
  std::fputs("    Useage: Brevik [Option] <SourceFileName>\n", stdout);
  std::fputs("    Option: -L     Output Assemble List to 'A.LST'\n", stdout);
  std::fputs("            -V     Verbose mode\n", stdout);
  std::fputs("            -Oname Output Object code to 'name'\n", stdout);
  // Brevik's text says nothing of Tolvo's -W, -I, -M and -S: point to them.
  if (p.dialect == Dialect::kTolvo) common::Note("for Tolvo's own options: Tolvo --help");
  common::FailDocumented(1, "                   (default 'name' is '%s')\n", p.defaultObject);
}

constexpr common::ProgramHelp kTolvoHelp = {
    "Tolvo",
    "Usage: Tolvo [-L] [-V] [-W[name]] [-Oname] [-Idir]... [-Mfile] [-Sname] SOURCE\n"
    "Assembles a program source into the Intel HEX file A.HEX.\n"
    "  -L      also write the listing A.LST\n"
    "  -V      verbose: table size, sort progress and time\n"
    "  -Oname  write the HEX file to name instead of A.HEX (no blank before name)\n"
    "  -Idir   look for included files in dir, after the name as written;\n"
    "          may be given again, the folders are tried in order\n"
    "  -Mfile  after a complete run, write the make rule of the HEX file to file\n"
    "  -Sname  after a complete run, write the symbol file name: a line\n"
    "          NAME VALUE FILE:LINE for each label, sorted by value, then name\n"
    "  -W      turn every warning on (most are on without it); each is printed\n"
    "          on standard error, its line ending with its name: [-Wname]\n"
    "  -Wname  turn the warning name on; -Wno-name turns it off, -Wnone every\n"
    "          warning; the later option wins; the names are in the manual page\n"
    "  -Werror as -W, and a complete run with warnings ends with status 1\n"
    "Options begin with - or /, in either case. Without arguments Tolvo prints\n"
    "its usage text.\n"};

constexpr common::ProgramHelp kBrevikHelp = {
    "Brevik",
    "Usage: Brevik [-L] [-V] [-W[name]] [-Oname] [-Mfile] SOURCE\n"
    "Assembles a microcode source into the object file A.ZEP.\n"
    "  -L      also write the listing A.LST\n"
    "  -V      verbose: table size, sort progress and time\n"
    "  -Oname  write the object file to name instead of A.ZEP (no blank before name)\n"
    "  -Mfile  after a complete run, write the make rule of the object file to file\n"
    "  -W      turn every warning on (most are on without it); each is printed\n"
    "          on standard error, its line ending with its name: [-Wname]\n"
    "  -Wname  turn the warning name on; -Wno-name turns it off, -Wnone every\n"
    "          warning; the later option wins; the names are in the manual page\n"
    "  -Werror as -W, and a complete run with warnings ends with status 1\n"
    "Options begin with - or /, in either case. Without arguments Brevik prints\n"
    "its usage text.\n"};

// On DOS "/" introduces options; on Linux it also begins every absolute
// path, so an argument with a second "/" is taken as a file name.
bool IsOption(const char* arg) {
  if (arg[0] == '-') return true;
  // "/L" is an option and "/src/a.asm" a file, but "/a.asm" has only one slash and is read as an
  // option.
  return arg[0] == '/' && std::strchr(arg + 1, '/') == nullptr;
}

// names: also list the names of the warnings, for a -W option that names
// none of them.
[[noreturn]] void ParameterError(const char* arg, bool names = false) {
  std::string text = std::string("Parameter Error '") + arg + "'\n";
  std::string list;
  if (names) {
    list = "the warnings are";
    for (int i = 0; i < kWarningCount; ++i) list += std::string(i == 0 ? " " : ", ") + kWarnings[i].name;
    list += "; -Wname turns one on, -Wno-name off, -W all on, -Wnone all off";
  }
  FatalText(text.c_str(), list, std::string("try '") + core.assembler->name + " --help'");
}

// The warning named name, in any case, or -1.
int FindWarning(const char* name) {
  for (int i = 0; i < kWarningCount; ++i)
    if (strcasecmp(name, kWarnings[i].name) == 0) return i;
  return -1;
}

// One -W option (arg, its letters after "-W" at arg + 2) applied to the
// warnings of o: the later of two options wins.
void ApplyWarningOption(AssemblerOptions& o, const char* arg) {
  const char* rest = arg + 2;
  if (*rest == '\0' || strcasecmp(rest, "error") == 0) {
    o.warnings = kAllWarnings;
    if (*rest != '\0') o.warningsAreErrors = true;
    return;
  }
  if (strcasecmp(rest, "none") == 0) {
    o.warnings = 0;
    return;
  }
  const bool off = strncasecmp(rest, "no-", 3) == 0;
  const int w = FindWarning(off ? rest + 3 : rest);
  if (w < 0) ParameterError(arg, true);
  const WarningSet bit = WarningSet{1} << w;
  o.warnings = off ? (o.warnings & ~bit) : (o.warnings | bit);
}

void ParseCommandLine(int argc, char** argv) {
  AssemblerOptions& o = core.options;
  o = AssemblerOptions();
  o.objectName = core.assembler->defaultObject;
  std::vector<std::string> passedOver;  // source names given before the last
  // How an option written with a blank before its name is written instead:
  // with the name that followed it, unless that is the source assembled.
  auto hint = [&](int i, const char* option, const char* example) {
    const bool named = i + 2 < argc && !IsOption(argv[i + 1]);
    return std::string(option) + " takes its name without a blank: " + option + (named ? argv[i + 1] : example);
  };
  for (int i = 1; i < argc; ++i) {
    const char* arg = argv[i];
    if (!IsOption(arg)) {
      if (!o.sourceName.empty()) passedOver.push_back(o.sourceName);
      o.sourceName = arg;
      continue;
    }
    switch (arg[1]) {
      case 'L': case 'l': o.listing = true; break;
      case 'V': case 'v': o.verbose = true; break;
      case 'O': case 'o':
        o.objectName = arg + 2;
        o.objectHint = o.objectName.empty() ? hint(i, "-O", IsTolvo() ? "prog.hex" : "prog.zep") : std::string();
        break;
      case 'M': case 'm':
        o.depend = true;
        o.dependName = arg + 2;
        o.dependHint = o.dependName.empty() ? hint(i, "-M", "prog.d") : std::string();
        break;
      case 'S': case 's':
        if (core.assembler->dialect != Dialect::kTolvo) ParameterError(arg);  // Brevik writes no symbol file
        o.symbols = true;
        o.symbolName = arg + 2;
        o.symbolHint = o.symbolName.empty() ? hint(i, "-S", "prog.sym") : std::string();
        break;
      case 'I': case 'i':
        if (core.assembler->dialect != Dialect::kTolvo) ParameterError(arg);  // Brevik reads no included files
        o.includeFolders.emplace_back(arg + 2);
        if (arg[2] == '\0') o.includeHint = hint(i, "-I", "inc");
        break;
      case 'W': case 'w':
        // -W, -Werror, -Wnone, -Wname or -Wno-name; unlike -L and -V
        // nothing else may follow.
        ApplyWarningOption(o, arg);
        break;
      default:
        ParameterError(arg);
    }
  }
  for (const std::string& name : passedOver)
    common::Note("one source is assembled: %s; %s, named before it, is passed over", o.sourceName.c_str(),
                 name.c_str());
}

void RunPass(int n, const AssemblerOptions& o) {
  std::printf("Pass %d\n", n);
  ReadPass(n, n == 2 && o.listing, n == 2 ? o.warnings : 0);
}

}  // namespace

int RunAssembler(const AssemblerSteps& program, int argc, char** argv) {
  core.assembler = &program;
  ResetCore();
  common::SetMemoryText("Memory Over\n");
  common::AnswerHelpOrVersion(argc, argv, program.dialect == Dialect::kTolvo ? kTolvoHelp : kBrevikHelp);
  if (argc < 2) PrintUsage();
  ParseCommandLine(argc, argv);
  const AssemblerOptions& o = core.options;
  const std::time_t start = std::time(nullptr);
  if (o.verbose) std::printf("LabelTable size 0x%08lx\n", kSymbolTableBytes);

  PrepareSymbolTable();

  OpenSource(o.sourceName);
  RunPass(1, o);
  CloseSource();
  OpenSource(o.sourceName);
  // A run that fails before the first record (or listing line) leaves the
  // old object (or listing) as it was; once one is written, the file holds
  // what had been written.
  CreateOutput(core.object, o.objectName, o.objectHint);
  core.object.file.KeepOldUntilWritten();
  if (o.listing) {
    CreateOutput(core.listing, o.listingName);
    core.listing.file.KeepOldUntilWritten();
  }
  RunPass(2, o);
  if (program.afterPass2) program.afterPass2();
  if (o.listing) {
    SortSymbols(o.verbose);
    program.writeListingTables();
  }
  CloseSource();
  CloseOutput(core.object);
  if (o.listing) CloseOutput(core.listing);
  if (o.depend) WriteDependencies(o);
  if (o.symbols) WriteSymbolFile(o);
  if (o.verbose) std::printf("Time = %ldsec\n", static_cast<long>(std::time(nullptr) - start));
  // Only now, with every file written as without it, does -Werror count.
  if (o.warningsAreErrors && core.warningCount > 0) {
    common::Note("%ld warning%s treated as errors (-Werror)", core.warningCount, core.warningCount == 1 ? "" : "s");
    common::EndRun(1);
  }
  common::EndRun(0);
}

}  // namespace asmcore
