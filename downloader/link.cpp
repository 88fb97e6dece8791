#include "downloader/link.h"

namespace fetlar {
namespace {

// Busy countdown; the counter is volatile so the loop is kept as written.
void SettleDelay() {
  volatile std::uint16_t count = kSettleCount;
  while (count != 0) count = static_cast<std::uint16_t>(count - 1);
}

// Polls the status port until the acknowledge bit is away from (wantIdle
// false) or back at (wantIdle true) its rest value.
void WaitForBoard(Link& link, bool wantIdle) {
  const PortSet& set = link.portSet;
  unsigned count = 0;
  for (;;) {
    const std::uint8_t ack = static_cast<std::uint8_t>(link.port->Read(set.statusPort) & set.ackMask);
    if ((ack == set.ackIdle) == wantIdle) return;
    if (count < kQuietPolls) {
      ++count;
    } else {
      CheckConsoleBreak(link);
    }
  }
}

void WriteData(Link& link, std::uint8_t value, unsigned times) {
  for (unsigned i = 0; i < times; ++i) link.port->Write(link.portSet.dataPort, value);
}

}  // namespace

bool SelectPortSet(const char* option, PortSet& set) {
  if (option == nullptr || option[0] != '-') return false;
  switch (option[1]) {
    case '2': set = kIbmLpt2; break;
    case '3': set = kIbmLpt3; break;
    case 'N':
    case 'n': set = kNecPc; break;
    default: set = kIbmLpt1; break;
  }
  return true;
}

void SetLinkIdle(Link& link) { link.port->Write(link.portSet.dataPort, kLinkIdleValue); }

void SendByte(Link& link, unsigned value) {
  const std::uint8_t low = static_cast<std::uint8_t>(value & kNibbleMask);
  const std::uint8_t high = static_cast<std::uint8_t>((value >> 4) & kNibbleMask);
  WriteData(link, low | kStrobe, kLowSetupWrites);
  WriteData(link, low, kLowStrobeWrites);  // strobe falls: low nibble valid
  SettleDelay();
  WaitForBoard(link, false);
  WriteData(link, high, kHighSetupWrites);
  WriteData(link, high | kStrobe, kHighStrobeWrites);  // strobe rises: high nibble valid
  SettleDelay();
  WaitForBoard(link, true);
  link.transferSum = static_cast<std::uint16_t>(link.transferSum + (value & 0xFFu));
}

void SendWord(Link& link, std::uint16_t value) {
  SendByte(link, value & 0xFFu);
  SendByte(link, (value >> 8) & 0xFFu);
}

void CheckConsoleBreak(Link& link) {
  if (link.consoleBreak != nullptr) link.consoleBreak();
}

}  // namespace fetlar
