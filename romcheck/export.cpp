/*
 * Converts control-store words or a plain 8-bit image into text or bytes that other tools load.
 * ExportCommand settles the format and width, loads the input into one vector of 32-bit values,
 * has ExportValues turn that into a complete string and only then opens the output. A bad option
 * or a bad 8-bit image therefore ends the run before the file of -o is touched.
 */
#include "romcheck/export.h"

#include <sys/stat.h>

#include <bit>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string_view>
#include <vector>

#include "common/end_run.h"
#include "common/named_fail.h"
#include "common/options.h"
#include "common/out_file.h"
#include "romcheck/romcheck.h"

namespace romcheck {

namespace {

constexpr char kDigits[] = "0123456789abcdef";

// Ties the spelling on the command line to the enumerator.
struct FormatName {
  const char* name;
  ExportFormat format;
};
// The names are matched exactly, case included. A new format also has to go into kFormatList, the
// text in ExportMissingValue and the switch in ExportValues.
constexpr FormatName kFormats[] = {
    {"readmemh", ExportFormat::kReadmemh},
    {"logisim", ExportFormat::kLogisim},
    {"bin24", ExportFormat::kBin24},
};
constexpr const char* kFormatList = "readmemh, logisim or bin24";

// Appends value in hexadecimal, digits wide (at least one digit when 0).
void AppendHex(std::string& out, uint32_t value, int digits) {
  // Eight digits hold any 32-bit value, so digits must not exceed 8. They are produced lowest
  // first and then copied out backwards: 1Ah is stored as "a1" and appended as "1a".
  char text[8];
  int n = 0;
  do {
    text[n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0 || n < digits);
  while (n > 0) out += text[--n];
}

// Values a line of the logisim image, and the shortest run it writes as N*value.
constexpr int kLogisimPerLine = 8, kLogisimRun = 4;

// Splits the values into runs of equal neighbours and writes eight items a line, a long run
// counting as one item. The values 0 0 0 0 5 5 become "4*0 5 5".
std::string Logisim(std::span<const uint32_t> values) {
  std::string out = "v2.0 raw\n";
  out.reserve(values.size() * 4);
  int onLine = 0;
  for (std::size_t i = 0; i < values.size();) {
    std::size_t end = i + 1;
    while (end < values.size() && values[end] == values[i]) ++end;
    std::size_t run = end - i;
    // The blank goes before an item and not after it, so no line ends in one. The captured i still
    // points at the start of the run.
    auto item = [&](std::size_t times) {
      if (onLine) out += ' ';
      if (times > 1) {
        out += std::to_string(times);
        out += '*';
      }
      AppendHex(out, values[i], 1);
      if (++onLine == kLogisimPerLine) {
        out += '\n';
        onLine = 0;
      }
    };
    // Shorter runs are written out one by one: three zeros give "0 0 0", four give "4*0".
    if (run >= kLogisimRun) {
      item(run);
    } else {
      for (std::size_t k = 0; k < run; ++k) item(1);
    }
    i = end;
  }
  // When the number of items is a multiple of eight, item has already ended the last line.
  if (onLine) out += '\n';
  return out;
}

// False also when stat fails, so a missing file goes on to the open, whose message gives the
// reason.
bool IsDirectory(const char* name) {
  struct stat st;
  return stat(name, &st) == 0 && S_ISDIR(st.st_mode);
}

// Reads the 8-bit image of -w 8; a bad file ends the run with status 2.
std::vector<uint32_t> LoadByteImage(const char* name) {
  // Tested before opening, because on POSIX systems opening a directory for reading can succeed
  // and only the read then fails.
  if (IsDirectory(name)) Trouble("%s: is a directory\n", name);
  std::FILE* f = common::OpenInput(name, "rb");
  if (!f) common::FailCannot(kTrouble, "open", name, errno);
  std::vector<uint8_t> bytes(kMaxByteImage);
  std::size_t got = std::fread(bytes.data(), 1, bytes.size(), f);
  // The buffer holds the largest size allowed, so one more byte is enough to prove the file too
  // big without reading the rest.
  bool more = std::fgetc(f) != EOF;
  bool failed = std::ferror(f) != 0;
  std::fclose(f);
  // Comes before the size check, since a read that broke off would otherwise be reported as a file
  // of the wrong size.
  if (failed) Trouble("%s: read error\n", name);
  // An empty file fails the minimum. 512 bytes pass, while 300 fail because 300 is not a power of
  // two.
  if (more || got < kMinByteImage || !std::has_single_bit(got)) {
    const std::string size = more ? "more than " + std::to_string(kMaxByteImage) : std::to_string(got);
    Trouble(
        "%s: an 8-bit image has a power of two from %zu to %zu bytes (8192 for the function "
        "ROM), this file has %s bytes\n",
        name, kMinByteImage, kMaxByteImage, size.c_str());
  }
  // The bytes are unsigned, so FFh becomes 000000FFh with no sign bits above it, as ExportValues
  // requires.
  return std::vector<uint32_t>(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(got));
}

}  // namespace

std::string ExportValues(std::span<const uint32_t> values, int width, ExportFormat format) {
  std::string out;
  switch (format) {
    case ExportFormat::kReadmemh: {
      // Four bits a digit: 6 digits for width 24, 2 for width 8.
      const int digits = width / 4;
      // The exact size is set up front, digits and a newline for each value, and the loop fills it
      // through p without appending.
      out.resize(values.size() * static_cast<std::size_t>(digits + 1));
      char* p = out.data();
      for (uint32_t v : values) {
        // The last position takes the lowest four bits. For 3E0518h, p[5] gets 8 and p[0] gets 3,
        // from a shift of 20.
        for (int d = digits - 1; d >= 0; --d) p[d] = kDigits[(v >> (4 * (digits - 1 - d))) & 0xF];
        p[digits] = '\n';
        p += digits + 1;
      }
      return out;
    }
    case ExportFormat::kLogisim:
      return Logisim(values);
    case ExportFormat::kBin24:
      // Word i fills bytes 3i to 3i+2, so word 2 starts at offset 6. The width is not looked at
      // here.
      out.resize(values.size() * 3);
      for (std::size_t i = 0; i < values.size(); ++i)
        for (std::size_t lane = 0; lane < 3; ++lane)
          out[3 * i + lane] = static_cast<char>(formats::LaneByte(values[i], lane));
      return out;
  }
  // Reached only by a format value outside the enumeration.
  return out;
}

namespace {

std::string ExportUnknownOption(std::string_view argument) {
  return "export: unknown option " + std::string(argument) + "\n" + kUsage;
}

std::string ExportMissingValue(char letter) {
  // The last case stands for -o, the one other option that takes a value.
  const char* value = letter == 'f'   ? "a format (readmemh, logisim or bin24)"
                      : letter == 'w' ? "8 or 24"
                                      : "a file name";
  return std::string("export: -") + letter + " needs " + value + " after it\n" + kUsage;
}

// "-" alone is a name, as the side's files are.
constexpr common::CommandOptionRules kExportOptions = {"f:w:o:", common::CommandOptions::kDashAndMore, kTrouble,
                                                       ExportUnknownOption, ExportMissingValue};

// For one file of an 8-bit image's size exported without -w 8, which then
// reads as no object file: the line that says how to export it; else empty.
std::string ByteImageHint(const char* formatName, const char* outName, const char* name) {
  struct stat st;
  // No hint for bin24, because -w 8 refuses that format and the suggested command would fail.
  if (formatName == std::string_view("bin24") || stat(name, &st) != 0 || !S_ISREG(st.st_mode)) return {};
  const auto size = static_cast<std::size_t>(st.st_size);
  // The same size rule as LoadByteImage, so the hint appears only for sizes that -w 8 takes: 8192
  // qualifies, 3000 does not.
  if (size < kMinByteImage || size > kMaxByteImage || !std::has_single_bit(size)) return {};
  return std::string("romcheck: one 8-bit image, such as the function ROM, is exported with -w 8: romcheck export -f ") +
         formatName + " -w 8 " + (outName ? std::string("-o ") + outName + " " : std::string()) + name + "\n";
}

}  // namespace

// The format and width are checked before any file is read. With -w 8 there must be exactly one
// file; otherwise a single file goes to LoadObject with the hint and any other number to LoadSide.
int ExportCommand(int argc, char** argv) {
  const char* formatName = nullptr;
  const char* widthText = nullptr;
  const char* outName = nullptr;
  // The pointers lead into the command line and are not copied. When an option is repeated, its
  // last value counts.
  const int first = common::ReadCommandOptions(argc, argv, kExportOptions, [&](char option, const char* value) {
    (option == 'f' ? formatName : option == 'w' ? widthText : outName) = value;
  });
  if (!formatName) Trouble("export needs -f FORMAT (%s)\n%s", kFormatList, kUsage);
  const FormatName* format = nullptr;
  for (const FormatName& f : kFormats)
    if (std::strcmp(f.name, formatName) == 0) format = &f;
  // Trouble ends the run, so format is not null from here on.
  if (!format) Trouble("export: unknown format '%s' (%s)\n", formatName, kFormatList);
  int width = 24;
  if (widthText) {
    if (std::strcmp(widthText, "8") == 0) {
      width = 8;
    } else if (std::strcmp(widthText, "24") != 0) {
      Trouble("export: -w %s: the width is 8 (an 8-bit image) or 24 (the control store)\n", widthText);
    }
  }
  char** files = argv + first;
  const int fileCount = argc - first;
  std::vector<uint32_t> values;
  if (width == 8) {
    if (format->format == ExportFormat::kBin24)
      Trouble("export: bin24 holds 24-bit words; -w 8 exports readmemh or logisim\n");
    if (fileCount != 1) {
      Trouble("export -w 8 takes one 8-bit image, not %d files\n%s", fileCount, kUsage);
    }
    values = LoadByteImage(files[0]);
  } else if (fileCount == 1) {
    Store store;
    LoadObject(files[0], store, ByteImageHint(format->name, outName, files[0]));
    // Only the words are taken. The programmed marks are dropped, so an unprogrammed location is
    // exported as whatever word the store holds there.
    values = std::move(store.word);
  } else {
    Store store;
    LoadSide("export", files, fileCount, store);
    values = std::move(store.word);
  }
  const std::string text = ExportValues(values, width, format->format);
  if (!outName) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    return kSame;
  }
  // Inputs are noted before the output is created; the order matters because Create may still
  // refuse the name.
  for (int k = 0; k < fileCount; ++k)
    if (!common::NoteInput(files[k])) common::EndRun(kTrouble);  // the refusal has said why
  common::OutFile out;
  // A refusal, or "romcheck: cannot create NAME: REASON", has said why.
  if (!out.Create(outName)) common::EndRun(kTrouble);
  common::MessagesAwayFrom(out);
  out.Write(text.data(), text.size());
  // The result of Close decides the exit status, so an output that could not be written does not
  // end in kSame.
  if (!out.Close()) common::EndRun(kTrouble);  // "romcheck: cannot write NAME: REASON" has said why
  return kSame;
}

}  // namespace romcheck
