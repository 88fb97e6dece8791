// The one interface between the downloader and a printer port: a byte written
// to an I/O port address and a byte read from one. The host backends and the
// simulated board stand behind it.
#pragma once

#include <cstdint>

namespace fetlar {

class PortIo {
 public:
  virtual ~PortIo() = default;
  // Writes value to the port at address port.
  virtual void Write(std::uint16_t port, std::uint8_t value) = 0;
  // Reads one byte from the port at address port.
  virtual std::uint8_t Read(std::uint16_t port) = 0;
};

}  // namespace fetlar
