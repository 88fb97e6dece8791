#include "downloader/host_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <utility>
#include <vector>

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define FETLAR_HAS_RAW_IO 1
#else
#define FETLAR_HAS_RAW_IO 0
#endif

#include "common/end_run.h"
#include "common/help.h"
#include "common/notes.h"
#include "downloader/fetlar.h"
#include "formats/intel_hex.h"

namespace fetlar {
namespace {

// Data, status and control register of one printer port.
constexpr unsigned long kPortWindow = 3;
constexpr const char kParportPrefix[] = "parport";
// Longest base-addr entry we read; it holds two decimal numbers.
constexpr std::size_t kBaseAddrMax = 64;

int RealOpen(const char* path, int flags) { return ::open(path, flags); }
int RealClose(int fd) { return ::close(fd); }
int RealIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }
int RealAccess(const char* path, int mode) { return ::access(path, mode); }

#if FETLAR_HAS_RAW_IO
int RealIoperm(unsigned long from, unsigned long count, int on) { return ::ioperm(from, count, on); }
std::uint8_t RealInb(std::uint16_t port) { return ::inb(port); }
void RealOutb(std::uint8_t value, std::uint16_t port) { ::outb(value, port); }
#else
int RealIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
std::uint8_t RealInb(std::uint16_t) { return 0xFF; }
void RealOutb(std::uint8_t, std::uint16_t) {}
#endif

bool IsNecSet(const PortSet& set) {
  return set.dataPort == kNecPc.dataPort && set.statusPort == kNecPc.statusPort;
}

// The parport number of a directory name "parportN", or -1.
long ParportNumber(const std::string& name) {
  const std::size_t prefix = sizeof kParportPrefix - 1;
  if (name.size() <= prefix || name.compare(0, prefix, kParportPrefix) != 0) return -1;
  long number = 0;
  for (std::size_t i = prefix; i < name.size(); ++i) {
    if (name[i] < '0' || name[i] > '9' || number > 9999) return -1;
    number = number * 10 + (name[i] - '0');
  }
  return number;
}

// The first decimal number of a base-addr entry, or -1.
long ReadBaseAddr(const std::filesystem::path& entry) {
  std::ifstream in(entry);
  char text[kBaseAddrMax + 1] = {};
  in.read(text, kBaseAddrMax);
  const char* p = text;
  while (*p == ' ' || *p == '\t') ++p;
  if (*p < '0' || *p > '9') return -1;
  long value = 0;
  for (; *p >= '0' && *p <= '9'; ++p) {
    if (value > 0xFFFFF) return -1;
    value = value * 10 + (*p - '0');
  }
  return value;
}

[[noreturn]] void Refuse(const char* text) {
  std::fputs(text, stdout);
  common::EndRun(1);
}

// The parport entries of the tree, by number: the number and the entry's folder.
std::vector<std::pair<long, std::filesystem::path>> ParportEntries(const HostConfig& config) {
  namespace fs = std::filesystem;
  std::vector<std::pair<long, fs::path>> entries;
  std::error_code error;
  for (fs::directory_iterator it(config.parportDir, error), end; !error && it != end;
       it.increment(error)) {
    const long number = ParportNumber(it->path().filename().string());
    if (number >= 0) entries.emplace_back(number, it->path());
  }
  std::sort(entries.begin(), entries.end());
  return entries;
}

class PpdevPort final : public PortIo {
 public:
  int fd = -1;
  bool claimed = false;

  void Write(std::uint16_t port, std::uint8_t value) override {
    unsigned char byte = value;
    if (LiveHostConfig().calls.ioctl(fd, PPWDATA, &byte) != 0) Fail(port);
  }
  std::uint8_t Read(std::uint16_t port) override {
    unsigned char byte = 0;
    if (LiveHostConfig().calls.ioctl(fd, PPRSTATUS, &byte) != 0) Fail(port);
    return byte;  // the raw status register, BUSY inverted
  }
  [[noreturn]] static void Fail(std::uint16_t port) {
    std::printf("Port %04x access failed: %s.\n", port, std::strerror(errno));
    common::EndRun(1);
  }
};

class RawPort final : public PortIo {
 public:
  std::uint16_t base = 0;

  void Write(std::uint16_t port, std::uint8_t value) override {
    if (InWindow(port)) LiveHostConfig().calls.outb(value, port);
  }
  std::uint8_t Read(std::uint16_t port) override {
    return InWindow(port) ? LiveHostConfig().calls.inb(port) : 0xFF;
  }
  bool InWindow(std::uint16_t port) const {
    return port >= base && static_cast<unsigned long>(port - base) < kPortWindow;
  }
};

PpdevPort ppdevPort;
RawPort rawPort;
bool closeRegistered = false;

PortIo* OpenPpdev(const PortSet& set, const std::string& device) {
  const HostCalls& calls = LiveHostConfig().calls;
  const int fd = calls.open(device.c_str(), O_RDWR);
  if (fd < 0) {
    const int error = errno;
    std::printf("Cannot open %s for port %04x: %s.\n", device.c_str(), set.dataPort,
                std::strerror(error));
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      Refuse("Load the ppdev module (modprobe ppdev) to use the printer port.\n");
    }
    Refuse("Join the group lp (and log in again) to use the printer port.\n");
  }
  ppdevPort.fd = fd;
  if (calls.ioctl(fd, PPCLAIM, nullptr) != 0) {
    std::printf("Cannot claim %s for port %04x: %s.\n", device.c_str(), set.dataPort,
                std::strerror(errno));
    Refuse("Another program may hold the printer port; stop it and try again.\n");
  }
  ppdevPort.claimed = true;
  return &ppdevPort;
}

PortIo* OpenRaw(const PortSet& set) {
  if (LiveHostConfig().calls.ioperm(set.dataPort, kPortWindow, 1) != 0) {
    std::printf("No parport device has base address 0x%04x, and raw access to port %04x "
                "was refused: %s.\n",
                set.dataPort, set.dataPort, std::strerror(errno));
    Refuse("Load the ppdev module (modprobe ppdev) and join the group lp, or run with the "
           "rights for raw port access.\n");
  }
  rawPort.base = set.dataPort;
  return &rawPort;
}

}  // namespace

HostCalls RealHostCalls() {
  return HostCalls{RealOpen, RealClose, RealIoctl, RealIoperm, RealInb, RealOutb, RealAccess};
}

HostConfig& LiveHostConfig() {
  static HostConfig config{.calls = RealHostCalls()};
  return config;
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
    const int digit = formats::HexDigitValue(*p);
    if (digit < 0) return false;
    if (base <= kHighestPortBase) base = base * 16 + static_cast<unsigned long>(digit);
  }
  if (*digits == '\0' || base < kLowestPortBase || base > kHighestPortBase) return false;
  request.base = static_cast<std::uint16_t>(base);
  return true;
}

long DeviceBaseAddr(const std::string& device, const HostConfig& config) {
  namespace fs = std::filesystem;
  std::error_code error;
  fs::path path = fs::canonical(device, error);
  if (error) path = device;
  const long number = ParportNumber(path.filename().string());
  if (number < 0) return -1;
  return ReadBaseAddr(fs::path(config.parportDir) / (kParportPrefix + std::to_string(number)) / "base-addr");
}

void ApplyPortVariable(const char* value, PortSet& set, std::string& device, const HostConfig& config) {
  device.clear();
  if (value == nullptr || value[0] == '\0' || IsNecSet(set)) return;
  PortRequest request;
  if (!ParsePortRequest(value, request)) {
    std::printf("%s=%s is neither a ppdev device (/dev/parportN) nor a printer port's base "
                "address (0x%x to 0x%x, such as 0xd010).\n",
                kPortVariable, value, kLowestPortBase, kHighestPortBase);
    common::EndRun(1);
  }
  long base = request.base;
  if (!request.device.empty()) {
    base = DeviceBaseAddr(request.device, config);
    if (base < kLowestPortBase || base > kHighestPortBase) {
      if (config.calls.access(request.device.c_str(), F_OK) != 0 && (errno == ENOENT || errno == ENOTDIR)) {
        common::Note("%s=%s: no such device (Fetlar --help lists the printer ports of this PC)", kPortVariable,
                     value);
      }
      std::printf("%s=%s: no base address for this device under %s; name a ppdev device "
                  "(/dev/parportN) or the port's base address.\n",
                  kPortVariable, value, config.parportDir.c_str());
      common::EndRun(1);
    }
    device = request.device;
  }
  set.dataPort = static_cast<std::uint16_t>(base);
  set.statusPort = static_cast<std::uint16_t>(base + 1);
}

void PrintHostPorts(const HostConfig& config) {
  const auto entries = ParportEntries(config);
  std::printf("\nPrinter ports of this PC (%s):\n", config.parportDir.c_str());
  if (entries.empty()) std::fputs("  none found; load the driver with sudo modprobe parport_pc\n", stdout);
  for (const auto& [number, folder] : entries) {
    const std::string device = config.deviceDir + "/" + kParportPrefix + std::to_string(number);
    const long base = ReadBaseAddr(folder / "base-addr");
    char address[24] = "unknown";
    if (base >= 0) std::snprintf(address, sizeof address, "0x%04lx", base);
    const char* access = "you may open it";
    if (config.calls.access(device.c_str(), R_OK | W_OK) != 0) {
      access = errno == ENOENT ? "no device: load the ppdev module"
                               : "you may not open it: join the group lp";
    }
    std::printf("  %-16s base %-8s %s\n", device.c_str(), address, access);
  }
  std::fputs(
      "Access: sudo modprobe ppdev (or ppdev in /etc/modules) and sudo adduser $USER lp,\n"
      "then log in again. Without a ppdev device Fetlar falls back to raw port I/O,\n"
      "which needs root. A port at another address: FETLAR_PORT=/dev/parport1 or\n"
      "FETLAR_PORT=0xd010 before the command.\n",
      stdout);
}

BackendChoice ChoosePortBackend(const PortSet& set, const HostConfig& config) {
  if (IsNecSet(set)) return {Backend::Refused, {}};
  namespace fs = std::filesystem;
  std::error_code error;
  long best = -1;
  for (fs::directory_iterator it(config.parportDir, error), end; !error && it != end;
       it.increment(error)) {
    const long number = ParportNumber(it->path().filename().string());
    if (number < 0 || (best >= 0 && number >= best)) continue;
    if (ReadBaseAddr(it->path() / "base-addr") == set.dataPort) best = number;
  }
  if (best < 0) return {Backend::Raw, {}};
  return {Backend::Ppdev, config.deviceDir + "/" + kParportPrefix + std::to_string(best)};
}

PortIo* OpenHostPort(PortSet& set) {
  std::string device;
  ApplyPortVariable(std::getenv(kPortVariable), set, device, LiveHostConfig());
  BackendChoice choice = ChoosePortBackend(set, LiveHostConfig());
  if (!device.empty()) choice = {Backend::Ppdev, device};
  if (choice.backend == Backend::Refused) {
    std::printf("Port set -N (NEC PC, ports %02xh and %02xh) is refused: on this PC those "
                "ports belong to the system timer.\n",
                set.dataPort, set.statusPort);
    Refuse("Use -1, -2 or -3 for a printer port.\n");
  }
  if (!closeRegistered) {
    std::atexit(CloseHostPort);
    closeRegistered = true;
  }
  if (choice.backend == Backend::Ppdev) return OpenPpdev(set, choice.device);
  return OpenRaw(set);
}

namespace {

void PrintPorts() { PrintHostPorts(LiveHostConfig()); }

}  // namespace

int RunFetlar(int argc, char** argv) {
  CloseHostPort();
  ResetFetlar();
  common::AnswerHelpOrVersion(argc, argv, {"Fetlar", kHelpText, false, PrintPorts});
  RunDownload(argc, argv, OpenHostPort);
}

void CloseHostPort() {
  const HostCalls& calls = LiveHostConfig().calls;
  if (ppdevPort.claimed) calls.ioctl(ppdevPort.fd, PPRELEASE, nullptr);
  if (ppdevPort.fd >= 0) calls.close(ppdevPort.fd);
  ppdevPort.fd = -1;
  ppdevPort.claimed = false;
  rawPort.base = 0;
}

}  // namespace fetlar
