// romcheck: shows and verifies the control store as the board will run it,
// from the three ROM images or from a microcode object file. It only reads
// files and reports.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "formats/control_store.h"
#include "formats/rom_images.h"

namespace romcheck {

constexpr int kStoreWords = formats::kControlStoreWords;
constexpr uint32_t kUnprogrammed = formats::kErasedWord;

// Exit statuses, as cmp and diff have them.
constexpr int kSame = 0, kDiffer = 1, kTrouble = 2;

// A location an object file gives more than once: how often, the records
// (counted from 1) that give it first and last, and the word given first,
// which the last one replaced.
struct Repeat {
  int address = 0;
  int times = 0;
  int firstRecord = 0, lastRecord = 0;
  uint32_t firstWord = kUnprogrammed;
};

// One control store, read from a source.
struct Store {
  std::string label;  // the files it came from, for messages
  std::vector<uint32_t> word = std::vector<uint32_t>(kStoreWords, kUnprogrammed);
  std::vector<uint8_t> programmed = std::vector<uint8_t>(kStoreWords, 0);
  // Object files: the locations given more than once, in location order.
  std::vector<Repeat> repeated;
};

// Reads one object file the way Splitro reads it; the last word of a
// location given twice counts. A bad file ends the run with status 2; a
// file that is no object file at all has unreadableHint (lines ending in
// '\n', or empty) printed after the reason.
void LoadObject(const char* name, Store& store, const std::string& unreadableHint = {});
// Reads three images of exactly formats::kImageBytes bytes; a location is
// programmed when its word is not kUnprogrammed. A bad file ends the run with
// status 2.
void LoadImages(const char* const names[formats::kImageCount], Store& store);

// Parts of a location's address, and the address of a location.
using formats::FlagOf;
using formats::OpcodeOf;
using formats::StepOf;
inline int AddressOf(int opcode, int step, int flag) { return formats::ComposeAddress(opcode, step, flag); }

// The fields of a word as the source would write them:
// "reg=5 fun=17 nadr=1 wr" (controls only when driven to 0).
std::string DescribeWord(uint32_t word);
// The fields in which two words differ: "nadr=1/3 rm=0/1".
std::string DescribeDifference(uint32_t a, uint32_t b);

// What the commands share: the usage text (the forms of the command table),
// which follows a line saying what is wrong; Trouble, which prints
// "romcheck: " and format with its arguments on standard error and ends the
// run with kTrouble (common::FailNamed); one side of command read from
// names, one object file or three images (any other count is the usage
// text); the note lines of store.repeated.
extern const char* const kUsage;
[[noreturn]] void Trouble(const char* format, ...) __attribute__((format(printf, 1, 2)));
void LoadSide(const char* command, char** names, int count, Store& store);
void PrintRepeated(const Store& store);
// A location as show prints it: "2A      1   1 " (opcode, step, flag).
void PrintLocation(int address);
// The opcode of -i: 0-255 in a form of common::ParseNumber; anything else
// ends the run.
int ParseOpcode(const char* text);

// The commands (Lint in lint.h); each writes its report on standard output and answers
// the exit status. opcode < 0 shows every opcode.
int Show(const Store& store, int opcode);
int Map(const Store& store);
int Diff(const Store& a, const Store& b);

// romcheck's run on the command line; ends through common::EndRun with the
// status of the command (romcheck keeps no state between runs).
[[noreturn]] int RunRomcheck(int argc, char** argv);

}  // namespace romcheck
