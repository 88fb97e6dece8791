// Test doubles shared by the downloader's unit tests.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "common/end_run.h"
#include "downloader/link.h"
#include "downloader/port_io.h"

namespace fetlar::testing {

// Status reads of one wait after which a scripted board gives up.
inline constexpr unsigned kReadLimit = 100000;

// Thrown by the test hook in place of ending the process.
struct RunEnded {
  int status;
};

// Installs a hook that throws RunEnded for the life of the object.
class EndRunCatcher {
 public:
  EndRunCatcher() : previous_(common::SetEndRunHook(Throw)) {}
  ~EndRunCatcher() { common::SetEndRunHook(previous_); }

 private:
  static void Throw(int status) {
    std::fflush(stdout);
    throw RunEnded{status};
  }
  common::EndRunHook previous_;
};

// Runs body with the run's end caught; gives the status of an ended run, or
// -1 when body returned.
template <typename Body>
int runAgainst(Body body) {
  EndRunCatcher catcher;
  try {
    body();
  } catch (const RunEnded& ended) {
    return ended.status;
  }
  return -1;
}

// A link on set through port, its sum at 0.
inline Link linkTo(PortIo& port, const PortSet& set) {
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
    if (reads_ > kReadLimit) throw RunEnded{-2};
    if (++reads_ == answerAfter_) away_ = !away_;
    const std::uint8_t ack = away_ ? static_cast<std::uint8_t>(set_.ackIdle ^ set_.ackMask) : set_.ackIdle;
    return static_cast<std::uint8_t>((0xFFu & ~set_.ackMask) | ack);
  }
  // The log with runs of reads folded: "R" once, or "R*n" for n reads.
  std::string folded() const {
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
