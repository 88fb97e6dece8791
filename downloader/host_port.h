// Access to a real printer port on this PC: through the ppdev device whose
// base address is the chosen data port, else raw I/O on the three-port
// window. Every system call goes through HostCalls so tests can stand in.
#pragma once

#include <cstdint>
#include <string>

#include "downloader/link.h"
#include "downloader/parport.h"
#include "downloader/port_io.h"

namespace fetlar {

// The system calls the host backends use; tests replace the table. A port
// keeps the table it was opened with.
struct HostCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*ioperm)(unsigned long from, unsigned long count, int on);
  std::uint8_t (*inb)(std::uint16_t port);
  void (*outb)(std::uint8_t value, std::uint16_t port);  // value first, as glibc
};

// The live table; tests point it at fake calls.
HostCalls& LiveHostCalls();
// The real system calls.
HostCalls RealHostCalls();

// Lists the printer ports of the parport tree (device, base address, whether
// this user may open it) and how to get access; for Fetlar --help.
void PrintHostPorts(const ParportTree& tree);

enum class Backend { kRefused, kPpdev, kRaw };

struct BackendChoice {
  Backend backend;
  std::string device;  // the ppdev device, for Backend::kPpdev
};

// Decides how dataPort is reached: Refused for the NEC port set (on a PC its
// ports are the system timer), Ppdev when an entry parportN/base-addr of the
// tree equals dataPort (the lowest N), else Raw.
BackendChoice ChoosePortBackend(const PortSet& set, const ParportTree& tree);

// Opens the port of set through LiveParportTree() and LiveHostCalls(), first
// moving set to the port FETLAR_PORT names, or prints what to do and ends
// the run with status 1 before any port is written. The run owns the port
// (fetlar.ownedPort) and closes it as it ends. Fits OpenPortFn.
PortIo* OpenHostPort(PortSet& set);

}  // namespace fetlar
