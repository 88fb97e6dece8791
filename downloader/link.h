// The nibble link to the board: port choice, rest state, and the transfer of
// one byte as two 4-bit halves, each confirmed by a two-phase handshake.
#pragma once

#include <cstdint>

#include "downloader/port_io.h"

namespace fetlar {

// The ports and the bit that carry the link; chosen once per run.
struct PortSet {
  std::uint16_t dataPort;    // drives the board: nibble and strobe
  std::uint16_t statusPort;  // the board acknowledges here
  std::uint8_t ackMask;      // selects the acknowledge bit of a status byte
  std::uint8_t ackIdle;      // (status AND ackMask) while the board is at rest
};

inline constexpr PortSet kIbmLpt1{0x3BC, 0x3BD, 0x80, 0x80};
inline constexpr PortSet kIbmLpt2{0x378, 0x379, 0x80, 0x80};
inline constexpr PortSet kIbmLpt3{0x278, 0x279, 0x80, 0x80};
inline constexpr PortSet kNecPc{0x40, 0x42, 0x02, 0x00};

// True for the NEC PC port set, which no printer port moves.
inline bool IsNecSet(const PortSet& set) {
  return set.dataPort == kNecPc.dataPort && set.statusPort == kNecPc.statusPort;
}

inline constexpr std::uint8_t kLinkIdleValue = 0xFF;
inline constexpr std::uint8_t kStrobe = 0x20;
inline constexpr std::uint8_t kNibbleMask = 0x0F;
// The data writes of one byte, in four runs; a wait on the board follows the
// second run and the fourth.
inline constexpr unsigned kLowSetupWrites = 2;    // low nibble, strobe up
inline constexpr unsigned kLowStrobeWrites = 1;   // low nibble, strobe down: the board takes it
inline constexpr unsigned kHighSetupWrites = 2;   // high nibble, strobe down
inline constexpr unsigned kHighStrobeWrites = 4;  // high nibble, strobe up: the board takes it
// Start of the settle delay, a busy countdown run in full after each strobe move.
inline constexpr std::uint16_t kSettleCount = 10000;
// Failed polls of one wait that follow one another without a break check.
inline constexpr unsigned kQuietPolls = 1000;

// Chooses the port set from an option word. False (and set untouched) when the
// word does not begin with "-"; otherwise the second character decides: "2",
// "3", "N"/"n", anything else LPT1. Touches no port.
bool SelectPortSet(const char* option, PortSet& set);

// Called where a waiting operator may break off. On this system Ctrl-C ends
// the process asynchronously, so the host needs no work here; tests count it.
using ConsoleBreakHook = void (*)();

// One link: the chosen port set, the port behind it and the running sum.
struct Link {
  PortSet portSet{};
  PortIo* port = nullptr;
  std::uint16_t transferSum = 0;  // every byte sent, modulo 2^16
  ConsoleBreakHook consoleBreak = nullptr;
};

// Puts the port at rest: writes 0xFF to dataPort, once.
void SetLinkIdle(Link& link);

// Sends the low 8 bits of value (nine writes, two waits without limit) and
// adds them to transferSum. Returns once the board has released after the
// high nibble.
void SendByte(Link& link, unsigned value);

// Sends the low byte of value, then its high byte.
void SendWord(Link& link, std::uint16_t value);

// The point where a pending break takes effect.
void CheckConsoleBreak(Link& link);

}  // namespace fetlar
