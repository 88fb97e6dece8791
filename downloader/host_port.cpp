#include "downloader/host_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
#define FETLAR_HAS_RAW_IO 1
#else
#define FETLAR_HAS_RAW_IO 0
#endif

#include "common/end_run.h"
#include "downloader/fetlar.h"

namespace fetlar {
namespace {

// The printer-port data ports; raw I/O is granted for these windows only.
constexpr std::uint16_t kPrinterDataPorts[] = {kIbmLpt1.dataPort, kIbmLpt2.dataPort,
                                               kIbmLpt3.dataPort};
// Data, status and control register of one printer port.
constexpr unsigned long kPortWindow = 3;
constexpr const char kParportPrefix[] = "parport";
// Longest base-addr entry we read; it holds two decimal numbers.
constexpr std::size_t kBaseAddrMax = 64;

int realOpen(const char* path, int flags) { return ::open(path, flags); }
int realClose(int fd) { return ::close(fd); }
int realIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

#if FETLAR_HAS_RAW_IO
int realIoperm(unsigned long from, unsigned long count, int on) { return ::ioperm(from, count, on); }
std::uint8_t realInb(std::uint16_t port) { return ::inb(port); }
void realOutb(std::uint8_t value, std::uint16_t port) { ::outb(value, port); }
#else
int realIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
std::uint8_t realInb(std::uint16_t) { return 0xFF; }
void realOutb(std::uint8_t, std::uint16_t) {}
#endif

bool isPrinterPort(std::uint16_t dataPort) {
  for (std::uint16_t port : kPrinterDataPorts) {
    if (port == dataPort) return true;
  }
  return false;
}

// The parport number of a directory name "parportN", or -1.
long parportNumber(const std::string& name) {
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
long readBaseAddr(const std::filesystem::path& entry) {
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

[[noreturn]] void refuse(const char* text) {
  std::fputs(text, stdout);
  common::EndRun(1);
}

class PpdevPort final : public PortIo {
 public:
  int fd = -1;
  bool claimed = false;

  void Write(std::uint16_t port, std::uint8_t value) override {
    unsigned char byte = value;
    if (hostConfig().calls.ioctl(fd, PPWDATA, &byte) != 0) fail(port);
  }
  std::uint8_t Read(std::uint16_t port) override {
    unsigned char byte = 0;
    if (hostConfig().calls.ioctl(fd, PPRSTATUS, &byte) != 0) fail(port);
    return byte;  // the raw status register, BUSY inverted
  }
  [[noreturn]] static void fail(std::uint16_t port) {
    std::printf("Port %04x access failed: %s.\n", port, std::strerror(errno));
    common::EndRun(1);
  }
};

class RawPort final : public PortIo {
 public:
  std::uint16_t base = 0;

  void Write(std::uint16_t port, std::uint8_t value) override {
    if (inWindow(port)) hostConfig().calls.outb(value, port);
  }
  std::uint8_t Read(std::uint16_t port) override {
    return inWindow(port) ? hostConfig().calls.inb(port) : 0xFF;
  }
  bool inWindow(std::uint16_t port) const {
    return port >= base && static_cast<unsigned long>(port - base) < kPortWindow;
  }
};

PpdevPort ppdevPort;
RawPort rawPort;
bool closeRegistered = false;

PortIo* openPpdev(const PortSet& set, const std::string& device) {
  const HostCalls& calls = hostConfig().calls;
  const int fd = calls.open(device.c_str(), O_RDWR);
  if (fd < 0) {
    const int error = errno;
    std::printf("Cannot open %s for port %04x: %s.\n", device.c_str(), set.dataPort,
                std::strerror(error));
    if (error == ENOENT || error == ENODEV || error == ENXIO) {
      refuse("Load the ppdev module (modprobe ppdev) to use the printer port.\n");
    }
    refuse("Join the group lp (and log in again) to use the printer port.\n");
  }
  ppdevPort.fd = fd;
  if (calls.ioctl(fd, PPCLAIM, nullptr) != 0) {
    std::printf("Cannot claim %s for port %04x: %s.\n", device.c_str(), set.dataPort,
                std::strerror(errno));
    refuse("Another program may hold the printer port; stop it and try again.\n");
  }
  ppdevPort.claimed = true;
  return &ppdevPort;
}

PortIo* openRaw(const PortSet& set) {
  if (hostConfig().calls.ioperm(set.dataPort, kPortWindow, 1) != 0) {
    std::printf("No parport device has base address 0x%04x, and raw access to port %04x "
                "was refused: %s.\n",
                set.dataPort, set.dataPort, std::strerror(errno));
    refuse("Load the ppdev module (modprobe ppdev) and join the group lp, or run with the "
           "rights for raw port access.\n");
  }
  rawPort.base = set.dataPort;
  return &rawPort;
}

}  // namespace

HostCalls realHostCalls() {
  return HostCalls{realOpen, realClose, realIoctl, realIoperm, realInb, realOutb};
}

HostConfig& hostConfig() {
  static HostConfig config{.calls = realHostCalls()};
  return config;
}

BackendChoice choosePortBackend(const PortSet& set, const HostConfig& config) {
  if (!isPrinterPort(set.dataPort)) return {Backend::Refused, {}};
  namespace fs = std::filesystem;
  std::error_code error;
  long best = -1;
  for (fs::directory_iterator it(config.parportDir, error), end; !error && it != end;
       it.increment(error)) {
    const long number = parportNumber(it->path().filename().string());
    if (number < 0 || (best >= 0 && number >= best)) continue;
    if (readBaseAddr(it->path() / "base-addr") == set.dataPort) best = number;
  }
  if (best < 0) return {Backend::Raw, {}};
  return {Backend::Ppdev, config.deviceDir + "/" + kParportPrefix + std::to_string(best)};
}

PortIo* openHostPort(const PortSet& set) {
  const BackendChoice choice = choosePortBackend(set, hostConfig());
  if (choice.backend == Backend::Refused) {
    std::printf("Port set -N (NEC PC, ports %02xh and %02xh) is refused: on this PC those "
                "ports belong to the system timer.\n",
                set.dataPort, set.statusPort);
    refuse("Use -1, -2 or -3 for a printer port.\n");
  }
  if (!closeRegistered) {
    std::atexit(closeHostPort);
    closeRegistered = true;
  }
  if (choice.backend == Backend::Ppdev) return openPpdev(set, choice.device);
  return openRaw(set);
}

int RunFetlar(int argc, char** argv) {
  closeHostPort();
  ResetFetlar();
  RunDownload(argc, argv, openHostPort);
}

void closeHostPort() {
  const HostCalls& calls = hostConfig().calls;
  if (ppdevPort.claimed) calls.ioctl(ppdevPort.fd, PPRELEASE, nullptr);
  if (ppdevPort.fd >= 0) calls.close(ppdevPort.fd);
  ppdevPort.fd = -1;
  ppdevPort.claimed = false;
  rawPort.base = 0;
}

}  // namespace fetlar
