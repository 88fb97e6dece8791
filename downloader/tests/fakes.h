// Test doubles shared by the downloader's unit tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "downloader/link.h"
#include "downloader/port_io.h"
#include "tests/inprocess/in_process.h"

namespace fetlar::testing {

// Status reads of one wait after which a scripted board gives up.
inline constexpr unsigned kReadLimit = 100000;

// A link on set through port, its sum at 0.
inline Link LinkTo(PortIo& port, const PortSet& set) {
  Link link;
  link.portSet = set;
  link.port = &port;
  return link;
}

// A board on the far side of a port set that answers each wait on its
// answerAfter-th status read, and logs every access as "W25", "R", ...
// Other status bits carry noise so a missing mask shows.
class ScriptedBoard final : public PortIo {
 public:
  ScriptedBoard(const PortSet& set, unsigned answerAfter) : set_(set), answerAfter_(answerAfter) {}

  void Write(std::uint16_t port, std::uint8_t value) override {
    char text[8];
    std::snprintf(text, sizeof text, "W%02X", value);
    log.push_back(port == set_.dataPort ? text : "W?");
    reads_ = 0;
  }
  std::uint8_t Read(std::uint16_t port) override {
    log.push_back(port == set_.statusPort ? "R" : "R?");
    // A wait that misreads the answer would poll for ever; stop it here.
    if (reads_ > kReadLimit) throw inprocess::RunEnded{-2};
    if (++reads_ == answerAfter_) away_ = !away_;
    const std::uint8_t ack = away_ ? static_cast<std::uint8_t>(set_.ackIdle ^ set_.ackMask) : set_.ackIdle;
    return static_cast<std::uint8_t>((0xFFu & ~set_.ackMask) | ack);
  }
  // The log with runs of reads folded: "R" once, or "R*n" for n reads.
  std::string Folded() const {
    std::string out;
    for (std::size_t i = 0; i < log.size();) {
      std::size_t j = i;
      while (j < log.size() && log[j] == "R") ++j;
      if (!out.empty()) out += ' ';
      if (j - i > 1) {
        out += "R*" + std::to_string(j - i);
        i = j;
      } else {
        out += log[i++];
      }
    }
    return out;
  }

  std::vector<std::string> log;

 private:
  PortSet set_;
  unsigned answerAfter_;
  unsigned reads_ = 0;
  bool away_ = false;
};

}  // namespace fetlar::testing
