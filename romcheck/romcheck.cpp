/*
 * Loads a control store from one object file or three ROM images and prints it, maps it or
 * compares it with another, picking the work from a table of commands. RunRomcheck finds the row
 * for the first argument, the row's function fills a Store through LoadSide, and Show, Map or Diff
 * walks the filled Store and returns the exit status. Both loaders leave the same two arrays, word
 * and programmed, so the reports need not know the source. Bad input goes to Trouble, which ends
 * the run, so code after such a check can rely on it. The usage, help and command list texts are
 * built from the same table at compile time.
 */
#include "romcheck/romcheck.h"

#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <iterator>
#include <string_view>
#include <utility>

#include "common/end_run.h"
#include "common/help.h"
#include "common/named_fail.h"
#include "common/options.h"
#include "common/parse_number.h"
#include "common/run_files.h"
#include "formats/zep_record.h"
#include "romcheck/dot.h"
#include "romcheck/export.h"
#include "romcheck/lint.h"
#include "romcheck/source.h"

namespace romcheck {

namespace {

using formats::FieldOf;
using formats::kWordFields;

}  // namespace

void PrintLocation(int address) {
  std::printf("%02X   %4d %3d ", OpcodeOf(address), StepOf(address), FlagOf(address));
}

namespace {

// Opening a directory for reading can succeed on some systems and fail only at the first read, so
// it is refused by name beforehand. When stat itself fails nothing is said here, and the open that
// follows reports the reason.
void RefuseDirectory(const char* name) {
  struct stat st;
  if (stat(name, &st) == 0 && S_ISDIR(st.st_mode)) {
    Trouble("%s: is a directory\n", name);
  }
}

// Locations in the order people read them: by opcode, step, then flag.
template <typename F>
void ForEachLocation(F f) {
  // The nesting fixes the order of every report here: both flags of step 0, then both of step 1,
  // and so on. It does not depend on how AddressOf packs the three parts.
  for (int opcode = 0; opcode <= static_cast<int>(formats::kInstMask); ++opcode)
    for (int step = 0; step < formats::kStepsPerOpcode; ++step)
      for (int flag = 0; flag < 2; ++flag) f(AddressOf(opcode, step, flag));
}

}  // namespace

// Expects a freshly made Store: words are written over its erased fill and repeats are appended,
// and nothing is cleared first except the label.
void LoadObject(const char* name, Store& store, const std::string& unreadableHint) {
  store.label = name;
  RefuseDirectory(name);
  formats::ZepReader reader;
  if (!reader.OpenFile(name)) {
    common::FailCannot(kTrouble, "open", name, errno);
  }
  // Per-location tallies for this load; a count of 0 means no record has given the location yet,
  // which is why first and last may start at 0 while records count from 1.
  std::vector<uint16_t> count(kStoreWords, 0);
  // Where each location was given first and last, and its first word.
  std::vector<int> first(kStoreWords, 0), last(kStoreWords, 0);
  std::vector<uint32_t> firstWord(kStoreWords, kUnprogrammed);
  formats::ZepRecord record;
  int records = 0;
  for (formats::ZepAnswer answer; (answer = reader.Next(record)) != formats::ZepAnswer::kEnd;) {
    // records has not been raised for the record that failed, so the message gives the number read
    // well before it.
    if (answer == formats::ZepAnswer::kBadInput)
      Trouble("%s: not a microcode object file (unreadable input after %d records)\n%s", name, records,
              unreadableHint.c_str());
    // Must come before the indexing below, since record.address is used unchecked as an index into
    // vectors of kStoreWords entries.
    if (formats::ZepAddressOutside(answer, record)) {
      std::string_view text = reader.AddressText();
      Trouble("%s: address %.*s is outside the control store (0000-7FFF)\n", name, static_cast<int>(text.size()),
              text.data());
    }
    ++records;
    const uint32_t word = record.word & formats::kWordMask;
    // Only the first record of a location enters here. If records 3 and 9 give the same location,
    // first stays 3 and firstWord keeps the word of record 3, while last and store.word move on to
    // record 9.
    if (count[record.address] == 0) {
      first[record.address] = records;
      firstWord[record.address] = word;
    }
    last[record.address] = records;
    store.word[record.address] = word;
    // Set even when the word equals kUnprogrammed: in an object file the record itself makes the
    // location programmed, unlike in LoadImages.
    store.programmed[record.address] = 1;
    // Stops at UINT16_MAX rather than wrapping to 0, which would make a later record look like the
    // first one for its location.
    if (count[record.address] < UINT16_MAX) ++count[record.address];
  }
  // Done after the last record, so that times and last are final and the repeats come out in
  // location order instead of file order.
  ForEachLocation([&](int a) {
    if (count[a] > 1) store.repeated.push_back({a, count[a], first[a], last[a], firstWord[a]});
  });
}

// Builds each word from three passes, image i supplying byte lane i, so the order of the names
// matters. The lane buffer is reused, which works because a short read ends the run before its
// leftovers could be merged.
void LoadImages(const char* const names[formats::kImageCount], Store& store) {
  store.label.clear();
  std::vector<uint8_t> lane(formats::kImageBytes);
  for (std::size_t i = 0; i < formats::kImageCount; ++i) {
    const char* name = names[i];
    if (i) store.label += ' ';
    store.label += name;
    RefuseDirectory(name);
    std::FILE* f = common::OpenInput(name, "rb");
    if (!f) common::FailCannot(kTrouble, "open", name, errno);
    std::size_t got = std::fread(lane.data(), 1, lane.size(), f);
    // Reading one byte past the expected size tells a longer file from an exact one without asking
    // for its size, which also works for a pipe.
    bool more = std::fgetc(f) != EOF;
    bool failed = std::ferror(f) != 0;
    std::fclose(f);
    // Tested before the length, since a read error also leaves got short and would otherwise be
    // reported as a file of the wrong size.
    if (failed) Trouble("%s: read error\n", name);
    if (more) {
      Trouble("%s: a ROM image has exactly %zu bytes, this file has more\n", name, formats::kImageBytes);
    }
    if (got != lane.size()) {
      Trouble("%s: a ROM image has exactly %zu bytes, this file has %zu bytes\n", name, formats::kImageBytes, got);
    }
    for (int a = 0; a < kStoreWords; ++a) store.word[a] = formats::WithLaneByte(store.word[a], i, lane[a]);
  }
  // Has to wait for all three lanes: a word with one or two lanes still erased counts as
  // programmed, and only the complete word can tell.
  for (int a = 0; a < kStoreWords; ++a) store.programmed[a] = store.word[a] != kUnprogrammed;
}

// Two passes put the numeric fields ahead of the controls, whatever their order in kWordFields. A
// control at 1 is left out, and one at 0 appears as its bare name.
std::string DescribeWord(uint32_t word) {
  std::string out;
  char part[24];
  for (const auto& f : kWordFields) {
    if (f.control) continue;
    std::snprintf(part, sizeof part, "%s%s=%u", out.empty() ? "" : " ", f.name, FieldOf(word, f));
    out += part;
  }
  for (const auto& f : kWordFields) {
    if (f.control && FieldOf(word, f) == 0) {
      out += ' ';
      out += f.name;
    }
  }
  return out;
}

// Unlike DescribeWord, this treats controls as plain numbers and keeps table order, so a control
// driven only in a shows as 0/1. Equal words give an empty string.
std::string DescribeDifference(uint32_t a, uint32_t b) {
  std::string out;
  char part[32];
  for (const auto& f : kWordFields) {
    unsigned x = FieldOf(a, f), y = FieldOf(b, f);
    if (x == y) continue;
    std::snprintf(part, sizeof part, "%s%s=%u/%u", out.empty() ? "" : " ", f.name, x, y);
    out += part;
  }
  return out;
}

// Prints nothing for a store from images, because LoadImages adds no repeats.
void PrintRepeated(const Store& store) {
  for (const Repeat& r : store.repeated) {
    std::printf("note: %s gives location %04X (inst %02X step %d flg %d) %d times; the last word counts\n",
                store.label.c_str(), r.address, OpcodeOf(r.address), StepOf(r.address), FlagOf(r.address),
                r.times);
  }
}

int Show(const Store& store, int opcode) {
  PrintRepeated(store);
  std::printf("inst step flg word    fields\n");
  // -1 marks that no row is out yet, so the blank line falls between opcode groups and not under
  // the heading.
  int lastOpcode = -1;
  ForEachLocation([&](int a) {
    if (!store.programmed[a] || (opcode >= 0 && OpcodeOf(a) != opcode)) return;
    if (lastOpcode >= 0 && OpcodeOf(a) != lastOpcode) std::putchar('\n');
    lastOpcode = OpcodeOf(a);
    PrintLocation(a);
    std::printf("%06X  %s\n", store.word[a], DescribeWord(store.word[a]).c_str());
  });
  return kSame;
}

// Makes one row per opcode that has a programmed location. A step counts as a valid nadr target
// when either flag of it is programmed, so a half-programmed target is listed under one-flag-only
// and not as leading nowhere.
int Map(const Store& store) {
  PrintRepeated(store);
  struct Row {
    int opcode, count[2];
    std::string oneFlag, dangling;
  };
  std::vector<Row> rows;
  int locations = 0;
  for (int opcode = 0; opcode <= static_cast<int>(formats::kInstMask); ++opcode) {
    Row row{opcode, {0, 0}, "", ""};
    bool programmed[formats::kStepsPerOpcode][2];
    // Filled for the whole opcode before the scan, because nadr may point to a later step.
    for (int step = 0; step < formats::kStepsPerOpcode; ++step)
      for (int flag = 0; flag < 2; ++flag)
        programmed[step][flag] = store.programmed[AddressOf(opcode, step, flag)] != 0;
    char part[32];
    for (int step = 0; step < formats::kStepsPerOpcode; ++step) {
      for (int flag = 0; flag < 2; ++flag) {
        if (!programmed[step][flag]) continue;
        ++row.count[flag];
        // next indexes programmed directly, so this relies on nadr being below kStepsPerOpcode.
        unsigned next = FieldOf(store.word[AddressOf(opcode, step, flag)], formats::kNadr);
        if (!programmed[next][0] && !programmed[next][1]) {
          // Step 3, flag 1 with nadr 7, where step 7 has neither flag, adds "3:1->7".
          std::snprintf(part, sizeof part, "%s%d:%d->%u", row.dangling.empty() ? "" : ",", step, flag, next);
          row.dangling += part;
        }
      }
      if (programmed[step][0] != programmed[step][1]) {
        // Names the flag that is present: step 4 programmed for flag 1 alone adds "4:1".
        std::snprintf(part, sizeof part, "%s%d:%d", row.oneFlag.empty() ? "" : ",", step,
                      programmed[step][0] ? 0 : 1);
        row.oneFlag += part;
      }
    }
    // Leaving out empty opcodes is what lets rows.size() serve as the number of opcodes used in
    // the last line.
    if (row.count[0] + row.count[1] == 0) continue;
    locations += row.count[0] + row.count[1];
    if (row.oneFlag.empty()) row.oneFlag.assign(1, '-');
    if (row.dangling.empty()) row.dangling.assign(1, '-');
    rows.push_back(std::move(row));
  }
  int width = 13;  // "one-flag-only"
  for (const Row& r : rows) width = std::max(width, static_cast<int>(r.oneFlag.size()));
  std::printf("inst flg0 flg1 %-*s nadr-to-unprogrammed\n", width, "one-flag-only");
  for (const Row& r : rows)
    std::printf("%02X   %4d %4d %-*s %s\n", r.opcode, r.count[0], r.count[1], width, r.oneFlag.c_str(),
                r.dangling.c_str());
  std::printf("opcodes used: %zu, locations programmed: %d of %d\n", rows.size(), locations, kStoreWords);
  return kSame;
}

// Compares words only, not the programmed marks. A location that an object file gives as
// kUnprogrammed therefore equals one that the other side never programmed.
int Diff(const Store& a, const Store& b) {
  PrintRepeated(a);
  PrintRepeated(b);
  std::printf("a: %s\nb: %s\n", a.label.c_str(), b.label.c_str());
  int differ = 0;
  ForEachLocation([&](int address) {
    uint32_t x = a.word[address], y = b.word[address];
    if (x == y) return;
    // The heading is held back until the first difference, so identical stores print just the
    // summary line.
    if (differ++ == 0) std::printf("inst step flg a       b       fields a/b\n");
    PrintLocation(address);
    std::printf("%06X  %06X  %s\n", x, y, DescribeDifference(x, y).c_str());
  });
  if (differ == 0) {
    std::printf("no difference in %d locations\n", kStoreWords);
    return kSame;
  }
  std::printf("%d location%s\n", differ, differ == 1 ? " differs" : "s differ");
  return kDiffer;
}

// kInstMask is passed as the upper limit, so the cast to int cannot lose anything. Trouble does
// not return, hence no value for the refused case.
int ParseOpcode(const char* text) {
  std::uint32_t opcode = 0;
  if (!common::ParseNumber(text, formats::kInstMask, opcode)) {
    Trouble("-i %s: not an opcode (0-255, decimal, 0x2A, 2Ah or #2A)\n%s", text, kUsage);
  }
  return static_cast<int>(opcode);
}

// The number of names alone decides the kind: one is read as an object file and three as images,
// without looking at extensions or contents.
void LoadSide(const char* command, char** names, int count, Store& store) {
  if (count == 1) {
    LoadObject(names[0], store);
  } else if (count == static_cast<int>(formats::kImageCount)) {
    const char* images[formats::kImageCount] = {names[0], names[1], names[2]};
    LoadImages(images, store);
  } else if (count == 0) {
    Trouble("%s takes A.ZEP or the three images ROM1.BIN ROM2.BIN ROM3.BIN, and no file was given\n%s", command,
            kUsage);
  } else {
    Trouble("%s takes A.ZEP or the three images ROM1.BIN ROM2.BIN ROM3.BIN, not %d files\n%s", command, count, kUsage);
  }
}

namespace {

// True when name reads as a microcode object file to its end; a ROM image,
// erased bytes and all, does not.
bool ReadsAsObject(const char* name) {
  // Reads to the end because a bad record may come late. Addresses outside the store are not
  // judged here; LoadObject reports those when the file is loaded.
  formats::ZepReader reader;
  if (!reader.OpenFile(name)) return false;
  formats::ZepRecord record;
  formats::ZepAnswer answer;
  while ((answer = reader.Next(record)) != formats::ZepAnswer::kEnd) {
    if (answer == formats::ZepAnswer::kBadInput) return false;
  }
  return true;
}

// stat follows symbolic links, so a link to a regular file counts as one. A name that cannot be
// examined answers false and is left for the loader to report.
bool IsRegularFile(const char* name) {
  struct stat info;
  return stat(name, &info) == 0 && S_ISREG(info.st_mode);
}

// Whether the object file of a four-name diff is the last name. Only a
// regular file is read to tell: a pipe read for it would be empty when it
// is loaded, so a pipe at one end is told by the file at the other.
bool ObjectComesLast(const char* first, const char* last) {
  // With a regular first file, the object is last if the first does not read as one and the last
  // either does or cannot be tested. If both ends are regular and neither reads as an object, or
  // neither end is regular, the answer is false and the first name is loaded as the object.
  if (IsRegularFile(first)) return !ReadsAsObject(first) && (!IsRegularFile(last) || ReadsAsObject(last));
  return IsRegularFile(last) && ReadsAsObject(last);
}

}  // namespace

namespace {

// show looks at its first argument only: -i and an opcode there, else
// every argument is a name.
constexpr common::CommandOptionRules kShowOptions = {"i:", common::CommandOptions::kOneOfOursFirst, kTrouble, nullptr,
                                                     nullptr};

// The commands that read one side and report on it.
int ShowCommand(int argc, char** argv) {
  // Stays -1 without -i, which Show takes as every opcode.
  int opcode = -1;
  const int first = common::ReadCommandOptions(argc, argv, kShowOptions,
                                               [&](char, const char* value) { opcode = ParseOpcode(value); });
  Store store;
  LoadSide("show", argv + first, argc - first, store);
  return Show(store, opcode);
}

int MapCommand(int argc, char** argv) {
  Store store;
  LoadSide("map", argv + 1, argc - 1, store);
  return Map(store);
}

int SourceCommand(int argc, char** argv) {
  Store store;
  LoadSide("source", argv + 1, argc - 1, store);
  return Source(store);
}

// Splits the names by count: 2 is one and one, 6 is three and three, and 4 needs ObjectComesLast
// to choose between three and one or one and three. Sides keep the order given, so a and b in the
// report match the command line.
int DiffCommand(int argc, char** argv) {
  char** files = argv + 1;
  const int count = argc - 1;
  Store a, b;
  if (count == 2) {
    LoadSide("diff", files, 1, a);
    LoadSide("diff", files + 1, 1, b);
  } else if (count == 4 && ObjectComesLast(files[0], files[3])) {
    LoadSide("diff", files, 3, a);
    LoadSide("diff", files + 3, 1, b);
  } else if (count == 4) {
    LoadSide("diff", files, 1, a);
    LoadSide("diff", files + 1, 3, b);
  } else if (count == 6) {
    LoadSide("diff", files, 3, a);
    LoadSide("diff", files + 3, 3, b);
  } else {
    Trouble("diff takes two sides, each A.ZEP or the three images ROM1.BIN ROM2.BIN ROM3.BIN, not %d file%s\n%s", count,
            count == 1 ? "" : "s", kUsage);
  }
  return Diff(a, b);
}

// One row per command: its name, its run on the arguments from the name on
// (argv[0] the name; the status it answers), its forms after "romcheck NAME"
// in the usage text, a line each, and its lines of the help after "  NAME".
struct Command {
  const char* name;
  int (*run)(int argc, char** argv);
  // Each line must end in '\n', the last one too: PutForms cuts at it and would make no progress
  // on a line without one.
  const char* forms;
  // Begins with its own padding, since PutHelp writes it directly after the name.
  const char* help;
};

// The row order is also the order in the usage text, the help and the command list.
constexpr Command kCommands[] = {
    {"show", ShowCommand, " [-i inst] (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n",
     "  every programmed location with its fields (-i: one opcode, 0-255,\n"
     "        decimal, 0x2A, 2Ah or #2A)\n"},
    {"map", MapCommand, " (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n",
     "   each opcode's steps per flag, steps of one flag only and nadr\n"
     "        values that lead nowhere\n"},
    {"diff", DiffCommand, " SIDE SIDE   (each side an object file or three images)\n",
     "  every location where the two sides differ; in diff the object file\n"
     "        may come before or after the three images\n"},
    {"lint", LintCommand, " [-v] [-x ctl,ctl...] [-t ctl] (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n",
     "  dead steps, reachable unprogrammed or one-flag locations, and the\n"
     "        rules -x (controls never driven together) and -t (a control not\n"
     "        driven in two steps in a row); -v lists opcodes without step 0\n"},
    {"source", SourceCommand, " (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n",
     "  a Brevik source that assembles to the same store (from the images\n"
     "          a word FFFFFF is unprogrammed, from A.ZEP every record counts)\n"},
    {"export", ExportCommand,
     " -f readmemh|logisim|bin24 [-o FILE] (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n"
     " -f readmemh|logisim -w 8 [-o FILE] FILE.BIN\n",
     " the 32768 words for a logic simulator or HDL tool: readmemh\n"
     "        (Verilog), logisim (v2.0 raw), bin24 (3 bytes a word, low first);\n"
     "        -w 8: one 8-bit image (the function ROM); -o FILE, else stdout\n"},
    {"dot", DotCommand, " [-i inst]... (A.ZEP | ROM1.BIN ROM2.BIN ROM3.BIN)\n",
     "   a Graphviz graph of the opcodes (-i: those, else all with step 0)\n"},
};

// Where the texts made from the table are written, at compile time (no
// memory is asked for before the run can say it ran out): out null only
// counts the characters.
struct TextSink {
  char* out = nullptr;
  // Both the count so far and the next write position. Put checks no bound, so the buffer must
  // hold what a counting pass found.
  std::size_t size = 0;
  constexpr void Put(std::string_view text) {
    for (char c : text) {
      if (out != nullptr) out[size] = c;
      ++size;
    }
  }
};

// The forms of every command, after "usage: " in the usage text and
// "Usage: " in the help: "romcheck NAME" before each line, the lines after
// the first indented under the first.
constexpr void PutForms(TextSink& sink) {
  // Shared by all commands, not reset for each, so one line in the whole text goes without the
  // indent.
  bool first = true;
  for (const Command& command : kCommands) {
    for (std::string_view rest(command.forms); !rest.empty(); first = false) {
      // Keeps the newline in the piece. The two lines of export thus become two "romcheck export"
      // lines.
      const std::size_t end = rest.find('\n') + 1;
      // The seven spaces match the length of "usage: " and "Usage: ", which lines up the later
      // forms under the first.
      sink.Put(first ? "romcheck " : "       romcheck ");
      sink.Put(command.name);
      sink.Put(rest.substr(0, end));
      rest.remove_prefix(end);
    }
  }
}

constexpr void PutUsage(TextSink& sink) {
  sink.Put("usage: ");
  PutForms(sink);
}

constexpr void PutHelp(TextSink& sink) {
  sink.Put("Usage: ");
  PutForms(sink);
  sink.Put(
      "Shows and checks the control store, from a microcode object file or from\n"
      "the three ROM images, in the field names of Brevik.\n");
  for (const Command& command : kCommands) {
    sink.Put("  ");
    sink.Put(command.name);
    sink.Put(command.help);
  }
  sink.Put("Exit status: 0 same or clean, 1 different or findings, 2 trouble.\n");
}

// "show, map, ... or dot", as the refusals of a command list them.
constexpr void PutCommandList(TextSink& sink) {
  const std::size_t count = std::size(kCommands);
  for (std::size_t i = 0; i < count; ++i) {
    // With names A, B and C this gives "A, B or C": nothing before the first, " or " before the
    // last, a comma otherwise.
    sink.Put(i == 0 ? "" : i + 1 == count ? " or " : ", ");
    sink.Put(kCommands[i].name);
  }
}

// The text put, with a NUL after it.
template <void (*put)(TextSink&)>
constexpr auto MakeText() {
  // The same put runs twice, here to measure and below to write, so it must produce the same text
  // both times.
  constexpr std::size_t kSize = [] {
    TextSink count;
    put(count);
    return count.size;
  }();
  // Zero-filled and one longer than the text, so the final NUL is there without being written.
  std::array<char, kSize + 1> text{};
  TextSink sink{text.data()};
  put(sink);
  return text;
}

constexpr auto kUsageText = MakeText<PutUsage>();
constexpr auto kHelpText = MakeText<PutHelp>();
constexpr auto kCommandList = MakeText<PutCommandList>();
constexpr common::ProgramHelp kHelp = {"romcheck", kHelpText.data(), true};

}  // namespace

// The array has static storage and is built at compile time, so the pointer is valid throughout
// the run, even before main.
const char* const kUsage = kUsageText.data();

// Callers rely on this never returning and put no return after it, as in ParseOpcode and LoadSide.
void Trouble(const char* format, ...) {
  std::va_list args;
  va_start(args, format);
  common::FailNamedV(kTrouble, format, args);
}

int RunRomcheck(int argc, char** argv) {
  // Memory running out is trouble too, not a "different" nor "findings".
  common::SetFailureStatus(kTrouble);
  // A report or an answer that could not be written is trouble, not an answer.
  if (common::PrintHelpOrVersion(argc, argv, kHelp)) {
    common::EndRun(common::CheckStandardOutput(kSame, kTrouble, "romcheck"));
  }
  if (argc < 2) Trouble("no command given (%s)\n%s", kCommandList.data(), kUsage);
  const Command* command = nullptr;
  for (const Command& row : kCommands) {
    if (std::strcmp(row.name, argv[1]) == 0) command = &row;
  }
  if (command == nullptr) Trouble("unknown command '%s' (%s)\n%s", argv[1], kCommandList.data(), kUsage);
  // Shifted by one so that the command sees its own name as argv[0], which is why the commands
  // start reading names at argv + 1.
  const int status = command->run(argc - 1, argv + 1);
  common::EndRun(common::CheckStandardOutput(status, kTrouble, "romcheck"));
}

}  // namespace romcheck
