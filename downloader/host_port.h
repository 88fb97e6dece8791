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
  int (*access)(const char* path, int mode);
};

// Where the backends look and what they call.
struct HostConfig {
  std::string parportDir = "/proc/sys/dev/parport";
  std::string deviceDir = "/dev";
  HostCalls calls;  // the real system calls unless replaced
};

// The live configuration; tests point it at a fake tree and fake calls.
HostConfig& LiveHostConfig();
// The real system calls.
HostCalls RealHostCalls();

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
long DeviceBaseAddr(const std::string& device, const HostConfig& config);

// Moves an IBM port set to the port value names (value null or empty: no
// change; the NEC set never moves) and gives the device it named, if any.
// A bad value or a device without a base address ends the run with a
// message and status 1 before any port is written; a device that does not
// exist is said to be missing on standard error as well.
void ApplyPortVariable(const char* value, PortSet& set, std::string& device, const HostConfig& config);

// Lists the printer ports of the parport tree (device, base address, whether
// this user may open it) and how to get access; for Fetlar --help.
void PrintHostPorts(const HostConfig& config);

enum class Backend { Refused, Ppdev, Raw };

struct BackendChoice {
  Backend backend;
  std::string device;  // the ppdev device, for Backend::Ppdev
};

// Decides how dataPort is reached: Refused for the NEC port set (on a PC its
// ports are the system timer), Ppdev when an entry parportN/base-addr under
// parportDir equals dataPort, else Raw.
BackendChoice ChoosePortBackend(const PortSet& set, const HostConfig& config);

// Opens the port of set through LiveHostConfig(), first moving set to the port
// FETLAR_PORT names, or prints what to do and ends the run with status 1
// before any port is written. Fits OpenPortFn.
PortIo* OpenHostPort(PortSet& set);

// Releases and closes what OpenHostPort opened; runs at exit too.
void CloseHostPort();

}  // namespace fetlar
