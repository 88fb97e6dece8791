// romcheck export: the control store, or an 8-bit image such as the function
// ROM, in the formats logic simulators and HDL tools load into a ROM.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace romcheck {

enum class ExportFormat {
  kReadmemh,  // one value a line, fixed width, lower case: Verilog's $readmemh
  kLogisim,   // "v2.0 raw", values separated by blanks, runs as N*value
  kBin24,     // three bytes a word, low byte first
};

// The smallest and largest 8-bit image export takes, in bytes; its size is a
// power of two between them.
constexpr std::size_t kMinByteImage = 256, kMaxByteImage = 65536;

// The text (or bytes) of values in format; width is 24 (control-store words)
// or 8 (bytes), and values hold no bit above it. kBin24 takes width 24 only.
std::string ExportValues(std::span<const uint32_t> values, int width, ExportFormat format);

// The export command line from "export" on (argv[0]): options, then one
// side, or the one 8-bit image of -w 8. Writes standard output or the file
// of -o.
int ExportCommand(int argc, char** argv);

}  // namespace romcheck
