// Access to a real printer port on this PC: through the ppdev device whose
// base address is the chosen data port, else raw I/O on the three-port
// window. Every system call goes through HostCalls so tests can stand in.
#pragma once

#include <cstdint>
#include <string>

#include "downloader/link.h"
#include "downloader/port_io.h"

namespace fetlar {

// The system calls the host backends use; tests replace the table.
struct HostCalls {
  int (*open)(const char* path, int flags);
  int (*close)(int fd);
  int (*ioctl)(int fd, unsigned long request, void* arg);
  int (*ioperm)(unsigned long from, unsigned long count, int on);
  std::uint8_t (*inb)(std::uint16_t port);
  void (*outb)(std::uint8_t value, std::uint16_t port);  // value first, as glibc
};

// Where the backends look and what they call.
struct HostConfig {
  std::string parportDir = "/proc/sys/dev/parport";
  std::string deviceDir = "/dev";
  HostCalls calls;  // the real system calls unless replaced
};

// The live configuration; tests point it at a fake tree and fake calls.
HostConfig& hostConfig();
// The real system calls.
HostCalls realHostCalls();

enum class Backend { Refused, Ppdev, Raw };

struct BackendChoice {
  Backend backend;
  std::string device;  // the ppdev device, for Backend::Ppdev
};

// Decides how dataPort is reached: Refused for any port outside the three
// printer ports (the NEC ports are the system timer on a PC), Ppdev when an
// entry parportN/base-addr under parportDir equals dataPort, else Raw.
BackendChoice choosePortBackend(const PortSet& set, const HostConfig& config);

// Opens the port of set through hostConfig(), or prints what to do and ends
// the run with status 1 before any port is written. Fits OpenPortFn.
PortIo* openHostPort(const PortSet& set);

// Releases and closes what openHostPort opened; runs at exit too.
void closeHostPort();

}  // namespace fetlar
