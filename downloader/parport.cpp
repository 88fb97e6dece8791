/*
 * Finds printer ports in the parport tree and turns the value of FETLAR_PORT into a port set.
 * Listing goes from folder names to numbers, sorts them, then reads each base address; a device
 * named by the user takes the same way through its number. ApplyPortVariable ties this together:
 * it parses the value, looks up the base address when a device was named, and changes the set only
 * after its checks have passed. The helpers report failure as -1 or false, and only
 * ApplyPortVariable ends the run.
 */
#include "downloader/parport.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include "common/end_run.h"
#include "common/fail.h"
#include "common/hex_digit.h"
#include "common/notes.h"
#include "downloader/fetlar.h"

namespace fetlar {
namespace {

constexpr const char kParportPrefix[] = "parport";
// Longest base-addr entry we read; it holds two decimal numbers.
constexpr std::size_t kBaseAddrMax = 64;

int RealAccess(const char* path, int mode) { return ::access(path, mode); }

// The parport number of a directory name "parportN", or -1.
long ParportNumber(const std::string& name) {
  // kParportPrefix is an array, so sizeof counts its closing zero too: 8 - 1 = 7. A pointer in its
  // place would give a wrong length.
  const std::size_t prefix = sizeof kParportPrefix - 1;
  if (name.size() <= prefix || name.compare(0, prefix, kParportPrefix) != 0) return -1;
  long number = 0;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    // The limit is tested before the digit is added, so five digits such as 99999 still pass, a
    // further one is refused, and number cannot overflow.
    if (name[i] < '0' || name[i] > '9' || number > 9999) return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The first decimal number of a base-addr entry, or -1.
long ReadBaseAddr(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  // One byte more than is read, all zero, so the text always ends in a zero. A file that cannot be
  // opened leaves it empty, which gives -1 below.
  char text[kBaseAddrMax + 1] = {};
  in.read(text, kBaseAddrMax);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return -1;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    // Stops before the value can overflow. An entry "888" followed by a tab and "1912" runs
    // through 8 and 88 to 888, which is 0x378, and ends at the tab.
    if (value > 0xFFFFF) return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

}  // namespace

ParportTree& LiveParportTree() {
  static ParportTree tree{.access = RealAccess};
  return tree;
}

std::vector<ParportEntry> ParportEntries(const ParportTree& tree) {
  namespace fs = std::filesystem;
  // Sorting by the number and not by the name puts parport10 after parport2.
  std::vector<std::pair<long, fs::path>> folders;
  std::error_code error;
  // The error_code forms do not throw: an unreadable tree gives an empty list, and an error midway
  // keeps the entries found so far.
  for (fs::directory_iterator it(tree.parportDir, error), end; !error && it != end; it.increment(error)) {
    const long number = ParportNumber(it->path().filename().string());
    if (number >= 0) folders.emplace_back(number, it->path());
  }
  std::sort(folders.begin(), folders.end());
  std::vector<ParportEntry> entries;
  for (const auto& [number, folder] : folders) entries.push_back({number, ReadBaseAddr(folder / "base-addr")});
  return entries;
}

std::string ParportDevice(const ParportTree& tree, long number) {
  return tree.deviceDir + "/" + kParportPrefix + std::to_string(number);
}

bool ParsePortRequest(const char* text, PortRequest& request) {
  request = PortRequest{};
  if (text[0] == '/') {
    request.device = text;
    return true;
  }
  const char* digits = (text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) ? text + 2 : text;
  // Leading zeros count for nothing, however many; the value stops growing
  // once it is past the highest base, so no length of digits overflows it.
  unsigned long base = 0;
  for (const char* p = digits; *p != '\0'; ++p) {
    const int digit = common::HexDigitValue(*p);
    if (digit < 0) return false;
    if (base <= kHighestPortBase) base = base * 16 + static_cast<unsigned long>(digit);
  }
  // The first test refuses a bare "0x", which has no digits after the prefix.
  if (*digits == '\0' || base < kLowestPortBase || base > kHighestPortBase) return false;
  request.base = static_cast<std::uint16_t>(base);
  return true;
}

long DeviceBaseAddr(const std::string& device, const ParportTree& tree) {
  namespace fs = std::filesystem;
  std::error_code error;
  // Follows links, so a link to /dev/parport1 yields the number 1; a path that cannot be resolved
  // is judged by its own name.
  fs::path path = fs::canonical(device, error);
  if (error) path = device;
  const long number = ParportNumber(path.filename().string());
  if (number < 0) return -1;
  return ReadBaseAddr(fs::path(tree.parportDir) / (kParportPrefix + std::to_string(number)) / "base-addr");
}

void ApplyPortVariable(const char* value, PortSet& set, std::string& device, const ParportTree& tree) {
  // Cleared before the early return, so an empty device tells the caller that none was named.
  device.clear();
  if (value == nullptr || value[0] == '\0' || IsNecSet(set)) return;
  PortRequest request;
  if (!ParsePortRequest(value, request)) {
    // On standard output for Fetlar and FetlarSim alike, beside the lines of the download.
    common::FailDocumented(1,
                           "%s=%s is neither a ppdev device (/dev/parportN) nor a printer port's base "
                           "address (0x%x to 0x%x, such as 0xd010).\n",
                           kPortVariable, value, kLowestPortBase, kHighestPortBase);
  }
  long base = request.base;
  if (!request.device.empty()) {
    base = DeviceBaseAddr(request.device, tree);
    // Also catches the -1 of a failed lookup, which is why base is a long here and not 16 bits
    // wide.
    if (base < kLowestPortBase || base > kHighestPortBase) {
      if (tree.access(request.device.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        common::Note("%s=%s: no such device (Fetlar --help lists the printer ports of this PC)", kPortVariable,
                     value);
      }
      common::FailDocumented(1,
                             "%s=%s: no base address for this device under %s; name a ppdev device "
                             "(/dev/parportN) or the port's base address.\n",
                             kPortVariable, value, tree.parportDir.c_str());
    }
    device = request.device;
  }
  // base is at most 0xFFFD, so base + 1 still fits: 0xd010 gives status port 0xd011. The
  // acknowledge mask and rest value stay those of the chosen set.
  set.dataPort = static_cast<std::uint16_t>(base);
  set.statusPort = static_cast<std::uint16_t>(base + 1);
}

}  // namespace fetlar
