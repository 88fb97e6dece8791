/*
 * Reaches a physical parallel port either by ioctl calls on a ppdev descriptor or by inb and outb
 * on three raw ports. OpenHostPort applies FETLAR_PORT to the port set, has ChoosePortBackend look
 * the data port up in the parport tree, and passes on to OpenPpdev or OpenRaw. These leave the
 * backend in fetlar.ownedPort, which owns it, and return a plain pointer for the link. Each
 * backend works through its own copy of the LiveHostCalls table, taken when it is built. A port
 * that cannot be had ends the run in Refuse.
 */
#include "downloader/host_port.h"

#include <fcntl.h>
#include <linux/ppdev.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#if defined(__i386__) || defined(__x86_64__)
#include <sys/io.h>
// Raw port access is built in on x86 only; elsewhere the #else versions below fill the same table
// slots.
#define FETLAR_HAS_RAW_IO 1
#else
#define FETLAR_HAS_RAW_IO 0
#endif

#include "common/end_run.h"
#include "common/fail.h"
#include "common/help.h"
#include "downloader/fetlar.h"

namespace fetlar {
namespace {

// Data, status and control register of one printer port.
constexpr unsigned long kPortWindow = 3;

// A plain function is needed here: open and ioctl are variadic in the C library, so their
// addresses do not fit the fixed signatures in HostCalls.
int RealOpen(const char* path, int flags) { return ::open(path, flags); }
int RealClose(int fd) { return ::close(fd); }
int RealIoctl(int fd, unsigned long request, void* arg) { return ::ioctl(fd, request, arg); }

#if FETLAR_HAS_RAW_IO
int RealIoperm(unsigned long from, unsigned long count, int on) { return ::ioperm(from, count, on); }
std::uint8_t RealInb(std::uint16_t port) { return ::inb(port); }
void RealOutb(std::uint8_t value, std::uint16_t port) { ::outb(value, port); }
#else
// Failing with ENOSYS makes OpenRaw refuse the port with that reason, so no RawPort is built over
// the dummy RealInb and RealOutb below.
int RealIoperm(unsigned long, unsigned long, int) {
  errno = ENOSYS;
  return -1;
}
std::uint8_t RealInb(std::uint16_t) { return 0xFF; }
void RealOutb(std::uint8_t, std::uint16_t) {}
#endif

// A port this PC does not give: format's line says why and hint's what to
// do, both on standard error after the banner, so standard output holds
// the documented lines alone; the run ends with status 1.
[[noreturn]] void Refuse(const char* hint, const char* format, ...) __attribute__((format(printf, 2, 3)));
// The flush comes first because stdout may still hold buffered lines that would otherwise appear
// after the message. Format's line is printed before hint, although hint is the earlier parameter.
void Refuse(const char* hint, const char* format, ...) {
  std::fflush(stdout);
  std::va_list args;
  va_start(args, format);
  std::vfprintf(stderr, format, args);
  va_end(args);
  std::fputs(hint, stderr);
  common::EndRun(1);
}

// A ppdev device, open and perhaps claimed; released and closed when it goes.
class PpdevPort final : public PortIo {
 public:
  PpdevPort(const HostCalls& calls, int fd) : calls_(calls), fd_(fd) {}
  ~PpdevPort() override {
    // Releases only what Claim obtained, and before the close, since the ioctl needs the open
    // descriptor.
    if (claimed_) calls_.ioctl(fd_, PPRELEASE, nullptr);
    calls_.close(fd_);
  }
  PpdevPort(const PpdevPort&) = delete;
  PpdevPort& operator=(const PpdevPort&) = delete;

  bool Claim() {
    // ppdev accepts data and status transfers only from a descriptor that has claimed the port, so
    // this must succeed before Write or Read.
    claimed_ = calls_.ioctl(fd_, PPCLAIM, nullptr) == 0;
    return claimed_;
  }
  void Write(std::uint16_t port, std::uint8_t value) override {
    unsigned char byte = value;
    // The descriptor alone decides which hardware port is written; the port argument only serves
    // the failure message. Read works the same way.
    if (calls_.ioctl(fd_, PPWDATA, &byte) != 0) Fail(port);
  }
  std::uint8_t Read(std::uint16_t port) override {
    unsigned char byte = 0;
    if (calls_.ioctl(fd_, PPRSTATUS, &byte) != 0) Fail(port);
    return byte;  // the raw status register, BUSY inverted
  }

 private:
  // Ends the run, which closes this port: nothing of it is touched after.
  [[noreturn]] static void Fail(std::uint16_t port) {
    common::Fail(1, "Port %04x access failed: %s.\n", port, std::strerror(errno));
  }

  const HostCalls calls_;
  const int fd_;
  bool claimed_ = false;
};

// Raw I/O on the three-port window from base; a port outside it reads 0xFF.
class RawPort final : public PortIo {
 public:
  RawPort(const HostCalls& calls, std::uint16_t base) : calls_(calls), base_(base) {}

  void Write(std::uint16_t port, std::uint8_t value) override {
    if (InWindow(port)) calls_.outb(value, port);
  }
  std::uint8_t Read(std::uint16_t port) override { return InWindow(port) ? calls_.inb(port) : 0xFF; }

 private:
  bool InWindow(std::uint16_t port) const {
    // With base 0x378 the ports 0x378 to 0x37A pass, while 0x37B gives a difference of 3 and is
    // outside. Write drops such a port silently.
    return port >= base_ && static_cast<unsigned long>(port - base_) < kPortWindow;
  }

  const HostCalls calls_;
  const std::uint16_t base_;
};

PortIo* OpenPpdev(const PortSet& set, const std::string& device) {
  const HostCalls& calls = LiveHostCalls();
  const int fd = calls.open(device.c_str(), O_RDWR);
  if (fd < 0) {
    // Kept at once, as it picks the hint and then names the reason. The three codes tested next
    // mean that no device answers at the path; others, such as EACCES, get the group hint.
    const int error = errno;
    const bool noDevice = error == ENOENT || error == ENODEV || error == ENXIO;
    Refuse(noDevice ? "Load the ppdev module (modprobe ppdev) to use the printer port.\n"
                    : "Join the group lp (and log in again) to use the printer port.\n",
           "Cannot open %s for port %04x: %s.\n", device.c_str(), set.dataPort, std::strerror(error));
  }
  auto port = std::make_unique<PpdevPort>(calls, fd);
  PpdevPort& ppdev = *port;
  // Ownership moves before the claim so that a refused claim, which ends the run, still gets the
  // descriptor closed. The ppdev reference stays valid, because moving a unique_ptr leaves its
  // object in place.
  fetlar.ownedPort = std::move(port);  // closed by the end of the run from here on
  if (!ppdev.Claim()) {
    Refuse("Another program may hold the printer port; stop it and try again.\n",
           "Cannot claim %s for port %04x: %s.\n", device.c_str(), set.dataPort, std::strerror(errno));
  }
  return &ppdev;
}

PortIo* OpenRaw(const PortSet& set) {
  const HostCalls& calls = LiveHostCalls();
  // Asks for the data, status and control ports together, which needs root or an equivalent right.
  if (calls.ioperm(set.dataPort, kPortWindow, 1) != 0) {
    Refuse("Load the ppdev module (modprobe ppdev) and join the group lp, or run with the "
           "rights for raw port access.\n",
           "No parport device has base address 0x%04x, and raw access to port %04x was refused: %s.\n",
           set.dataPort, set.dataPort, std::strerror(errno));
  }
  fetlar.ownedPort = std::make_unique<RawPort>(calls, set.dataPort);
  return fetlar.ownedPort.get();
}

void PrintPorts() { PrintHostPorts(LiveParportTree()); }

constexpr DownloadSteps kFetlarSteps = {
    .help = {"Fetlar", kHelpText, false, PrintPorts},
    .resetState = ResetFetlar,
    .beforeDownload = nullptr,
    .openPort = OpenHostPort,
    .finish = nullptr,
};

}  // namespace

// The order must follow the fields of HostCalls. No two of them have the same type, so a mix-up
// does not compile.
HostCalls RealHostCalls() { return HostCalls{RealOpen, RealClose, RealIoctl, RealIoperm, RealInb, RealOutb}; }

// Filled with the real calls on first use; changing the returned table affects ports opened later,
// not those already open.
HostCalls& LiveHostCalls() {
  static HostCalls calls = RealHostCalls();
  return calls;
}

void PrintHostPorts(const ParportTree& tree) {
  const std::vector<ParportEntry> entries = ParportEntries(tree);
  std::printf("\nPrinter ports of this PC (%s):\n", tree.parportDir.c_str());
  if (entries.empty()) std::fputs("  none found; load the driver with sudo modprobe parport_pc\n", stdout);
  for (const ParportEntry& entry : entries) {
    const std::string device = ParportDevice(tree, entry.number);
    char address[24] = "unknown";
    if (entry.base >= 0) std::snprintf(address, sizeof address, "0x%04lx", entry.base);
    const char* access = "you may open it";
    // tree.access must be set, as it is called unchecked. Its errno is read straight after the
    // failure to tell a missing device from a forbidden one.
    if (tree.access(device.c_str(), R_OK | W_OK) != 0) {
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

BackendChoice ChoosePortBackend(const PortSet& set, const ParportTree& tree) {
  if (IsNecSet(set)) return {Backend::kRefused, {}};
  // An entry without a base address holds -1 and cannot equal the unsigned dataPort, so it is
  // passed over. If parport1 has base 0x378 and set is kIbmLpt2, the result is ppdev with
  // parport1's device.
  for (const ParportEntry& entry : ParportEntries(tree)) {
    if (entry.base == set.dataPort) return {Backend::kPpdev, ParportDevice(tree, entry.number)};
  }
  return {Backend::kRaw, {}};
}

PortIo* OpenHostPort(PortSet& set) {
  std::string device;
  ApplyPortVariable(std::getenv(kPortVariable), set, device, LiveParportTree());
  BackendChoice choice = ChoosePortBackend(set, LiveParportTree());
  // A device named by FETLAR_PORT replaces the result of the tree search, so the path the user
  // gave is the one opened.
  if (!device.empty()) choice = {Backend::kPpdev, device};
  if (choice.backend == Backend::kRefused) {
    Refuse("Use -1, -2 or -3 for a printer port.\n",
           "Port set -N (NEC PC, ports %02xh and %02xh) is refused: on this PC those ports belong to the "
           "system timer.\n",
           set.dataPort, set.statusPort);
  }
  if (choice.backend == Backend::kPpdev) return OpenPpdev(set, choice.device);
  return OpenRaw(set);
}

int RunFetlar(int argc, char** argv) { RunDownload(kFetlarSteps, argc, argv); }

}  // namespace fetlar
