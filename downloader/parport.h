// The printer ports of this machine as the parport tree lists them, and the
// port FETLAR_PORT names: what Fetlar and FetlarSim both need to find the
// port, without the host backends that reach it.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "downloader/link.h"

namespace fetlar {

// Where the parport tree and the ppdev devices are, and how a device is
// checked for; tests point it at a fake tree.
struct ParportTree {
  std::string parportDir = "/proc/sys/dev/parport";
  std::string deviceDir = "/dev";
  int (*access)(const char* path, int mode) = nullptr;  // the system's access(2) unless replaced
};

// The live tree.
ParportTree& LiveParportTree();

// One port of the tree: the N of its parportN folder and the base address
// its base-addr entry gives, or -1.
struct ParportEntry {
  long number = -1;
  long base = -1;
};

// The parportN entries of the tree by number (other names ignored); none
// when the tree cannot be read.
std::vector<ParportEntry> ParportEntries(const ParportTree& tree);

// The ppdev device of parport number.
std::string ParportDevice(const ParportTree& tree, long number);

// Environment variable naming the printer port when it is none of the three
// legacy addresses: a ppdev device ("/dev/parport1") or a base address
// ("0xd010" or "d010").
inline constexpr const char* kPortVariable = "FETLAR_PORT";
// Base addresses FETLAR_PORT may name: above the system board's own ports,
// with the three registers of the port below 0x10000.
inline constexpr std::uint16_t kLowestPortBase = 0x100;
inline constexpr std::uint16_t kHighestPortBase = 0xFFFD;

// What FETLAR_PORT asks for: a device (base is then its base address) or a
// base address alone.
struct PortRequest {
  std::string device;
  std::uint16_t base = 0;
};

// Reads a FETLAR_PORT value: text beginning with "/" is a device, else a
// hexadecimal base address with or without "0x". False for anything else
// and for a base outside kLowestPortBase..kHighestPortBase.
bool ParsePortRequest(const char* text, PortRequest& request);

// The base address the parport tree gives the ppdev device (by the number of
// its parportN name, symbolic links followed), or -1.
long DeviceBaseAddr(const std::string& device, const ParportTree& tree);

// Moves an IBM port set to the port value names (value null or empty: no
// change; the NEC set never moves) and gives the device it named, if any.
// A bad value or a device without a base address ends the run (common::FailDocumented)
// with a message and status 1 before any port is written; a device that
// does not exist is said to be missing on standard error as well.
void ApplyPortVariable(const char* value, PortSet& set, std::string& device, const ParportTree& tree);

}  // namespace fetlar
