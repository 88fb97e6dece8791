/*
 * Drives a SimBoard both through the link's own send code and through scripted port accesses, and
 * checks the bytes it collects, the problem it names and the line Report gives. A byte crosses as
 * two nibbles, low one first, with bit 5 of the data port as the strobe: it falls to offer the low
 * nibble and rises to offer the high one. A board is Reset with a port set before use, and the
 * first write it sees has to be the rest value 0xFF, which SetLinkIdle puts out.
 */
#include "downloader/sim_board.h"

#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "downloader/tests/fakes.h"

namespace fetlar {
namespace {

using testing::LinkTo;
using inprocess::EndStatus;

// The link's own code against the board, for every port set and polarity.
TEST(SimBoard, TakesAStreamFromTheLinkOnEveryPortSet) {
  for (const PortSet& set : {kIbmLpt1, kIbmLpt2, kIbmLpt3, kNecPc}) {
    SimBoard board;
    board.Reset(set, false);
    Link link = LinkTo(board, set);
    // Supplies the rest write the board insists on before the first byte; the second call below
    // brings the port back to 0xFF, which the report then states.
    SetLinkIdle(link);
    for (unsigned byte : {0x02, 0x00, 0x00, 0x80, 0x00, 0x80, 0x3E, 0x01}) SendByte(link, byte);
    // The eight bytes add up to 0x141 and the sum goes out low byte first, so 0x41 and 0x01 arrive
    // as the ninth and tenth byte.
    SendWord(link, link.transferSum);
    SetLinkIdle(link);
    EXPECT_EQ(board.Received(),
              (std::vector<std::uint8_t>{0x02, 0x00, 0x00, 0x80, 0x00, 0x80, 0x3E, 0x01, 0x41, 0x01}));
    // Starts at true so that the check below fails unless Report itself clears it.
    bool faulty = true;
    char expected[120];
    std::snprintf(expected, sizeof expected,
                  "FetlarSim: board received 10 bytes, sum 0x0141 matched, data port %04x left at 0xFF",
                  set.dataPort);
    EXPECT_EQ(board.Report(0, faulty), expected);
    EXPECT_FALSE(faulty);
  }
}

// Feeds "Wxx" (data write), "Pxx" (write to the status port), "R" (status
// read) and "R*n" to a board on LPT1; gives the problem that stopped it.
std::string Feed(const std::string& script, bool& violated) {
  SimBoard board;
  board.Reset(kIbmLpt1, false);
  std::istringstream in(script);
  std::string op;
  // A violation ends the run with status 1. EndStatus turns that end into a value, so the board
  // can still be asked for its problem afterwards.
  const int status = EndStatus([&] {
    while (in >> op) {
      if (op[0] == 'W' || op[0] == 'P') {
        const auto value = static_cast<std::uint8_t>(std::stoul(op.substr(1), nullptr, 16));
        board.Write(op[0] == 'W' ? kIbmLpt1.dataPort : kIbmLpt1.statusPort, value);
      } else {
        const unsigned times = op.size() > 2 ? std::stoul(op.substr(2)) : 1;
        for (unsigned i = 0; i < times; ++i) board.Read(kIbmLpt1.statusPort);
      }
    }
  });
  violated = board.Violated();
  return status == 1 ? board.Problem() : "no stop";
}

TEST(SimBoard, ProtocolViolations) {
  // Low nibble 5: the rest value, two writes with the strobe high, one with it low, then the wait.
  // The third read shows the board's answer; a fourth would itself be a violation.
  const std::string low = "WFF W25 W25 W05 R*3 ";
  // High nibble A with the strobe the other way round, which completes the byte 0xA5.
  const std::string byte = low + "W0A W0A W2A W2A W2A W2A R*3 ";
  struct Case {
    std::string script;
    const char* problem;
  } cases[] = {
      {"W25", "first write 0x25 is not the rest value 0xFF"},
      {"PFF", "write of 0xFF to port 03bd, not the data port 03bc"},
      {"WFF R", "status read before the first byte"},
      {"WFF W35", "byte 1 write 1: 0x35 sets bit 4, 6 or 7"},
      {"WFF W05", "byte 1 write 1: 0x05, expected the strobe at 1"},
      {"WFF W25 W05", "byte 1 write 2: 0x05, expected 0x25"},
      {"WFF W25 WFF", "byte 1 write 2: 0xFF sets bit 4, 6 or 7"},
      {"WFF W25 W25 W06", "byte 1 write 3: nibble changed as the strobe fell (0x06 after 0x5)"},
      {"WFF W25 W25 W05 R W0A", "byte 1 write 4: 0x0A before the board acknowledged"},
      {"WFF W25 W25 W05 R*3 R", "status read after the board's answer was seen (byte 1)"},
      {low + "W2A", "byte 1 write 4: 0x2A, expected the strobe at 0"},
      {low + "W8A", "byte 1 write 4: 0x8A sets bit 4, 6 or 7"},
      {low + "W0A W2A", "byte 1 write 5: 0x2A, expected 0x0A"},
      {low + "W0A W0A W2B", "byte 1 write 6: nibble changed as the strobe rose (0x2B after 0xA)"},
      {low + "W0A W0A W2A W2A W2A R", "status read with no wait due (byte 1)"},
      {low + "W0A W0A W2A W2A W2A W2A W2A", "byte 1: 0x2A written before the board released"},
      {low + "W0A W0A W2A W2A W2A W2A R W25", "byte 1: 0x25 written before the board released"},
      {byte + "W05", "byte 2 write 1: 0x05, expected the strobe at 1"},
      {byte + "WFF R", "status read with no wait due (after byte 1)"},
  };
  for (const Case& c : cases) {
    bool violated = false;
    EXPECT_EQ(Feed(c.script, violated), c.problem) << c.script;
  }
  // Two whole bytes, 0xA5 and 0x35, and the return to rest must pass; violated starts at true so
  // that Feed has to clear it.
  bool violated = true;
  EXPECT_EQ(Feed(byte + "W25 W25 W05 R*3 W03 W03 W23 W23 W23 W23 R*3 WFF", violated), "no stop");
  EXPECT_FALSE(violated);
}

TEST(SimBoard, SilentBoardEndsTheRunAndTheDataPortKeepsTheNibble) {
  SimBoard board;
  board.Reset(kIbmLpt2, true);
  Link link = LinkTo(board, kIbmLpt2);
  unsigned checks = 0;
  // The lambda captures nothing, so it reaches the local count through a static pointer.
  static unsigned* counter;
  counter = &checks;
  link.consoleBreak = [] { ++*counter; };
  const int status = EndStatus([&] {
    SetLinkIdle(link);
    // The low nibble 7 goes out and the strobe falls, which leaves 0x07 on the port; without an
    // answer the high nibble does not follow.
    SendByte(link, 0x37);
  });
  EXPECT_EQ(status, 1);
  EXPECT_EQ(checks, kPollLimit - 1 - kQuietPolls);  // the wait went on past its quiet polls
  bool faulty = true;
  EXPECT_EQ(board.Report(1, faulty),
            "FetlarSim: board received 0 bytes, no sum, data port 0378 left at 0x07; "
            "board silent: run stopped after 5000 status polls");
  EXPECT_FALSE(faulty);
}

// What the report makes of the stream the board collected.
TEST(SimBoard, ReportChecksTheClosingSum) {
  // The first two bytes count the data bytes, low byte first; four more bytes, the data and a
  // two-byte sum follow. One data byte 0x09 gives 0x01 + 0x09 = 0x000A. With count 0 the stream is
  // complete after eight bytes, so a ninth is one too many. A stream cut short is faulty when the
  // run ended with status 0, but not with status 1.
  struct Case {
    std::vector<unsigned> stream;
    int status;
    const char* line;
    bool faulty;
  } cases[] = {
      {{}, 1, "FetlarSim: board received 0 bytes, no sum, data port 03bc left at 0xFF", false},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x0A, 0x00}, 0,
       "FetlarSim: board received 9 bytes, sum 0x000A matched, data port 03bc left at 0xFF", false},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09, 0x0B, 0x00}, 0,
       "FetlarSim: board received 9 bytes, sum 0x000B received, 0x000A expected, data port 03bc "
       "left at 0xFF",
       true},
      {{0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00}, 0,
       "FetlarSim: board received 9 bytes, 1 bytes after the sum, data port 03bc left at 0xFF", true},
      {{0x01, 0x00, 0x00, 0x00, 0x00, 0x00, 0x09}, 0,
       "FetlarSim: board received 7 bytes, no sum, data port 03bc left at 0xFF; stream ended early",
       true},
      {{0x01, 0x00, 0x00}, 1, "FetlarSim: board received 3 bytes, no sum, data port 03bc left at 0xFF",
       false},
  };
  for (const Case& c : cases) {
    SimBoard board;
    board.Reset(kIbmLpt1, false);
    Link link = LinkTo(board, kIbmLpt1);
    SetLinkIdle(link);
    for (unsigned byte : c.stream) SendByte(link, byte);
    SetLinkIdle(link);
    bool faulty = !c.faulty;
    EXPECT_EQ(board.Report(c.status, faulty), c.line);
    EXPECT_EQ(faulty, c.faulty) << c.line;
  }
  // Without SetLinkIdle nothing has been written, which the report tells apart from a port left at
  // 0xFF.
  SimBoard untouched;
  untouched.Reset(kIbmLpt1, false);
  bool faulty = true;
  EXPECT_EQ(untouched.Report(1, faulty), "FetlarSim: board received 0 bytes, no sum, data port untouched");
  EXPECT_FALSE(faulty);
}

}  // namespace
}  // namespace fetlar
