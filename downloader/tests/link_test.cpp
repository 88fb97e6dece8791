/*
 * Pins down the nibble link's wire behaviour: which ports an option word selects, the exact writes
 * and status reads of a byte, the running sum and the break checks during a long wait. Each
 * sending test joins a Link to a ScriptedBoard, which flips its acknowledge bit on a chosen read
 * of each wait and logs every access. The log is then compared as folded text or by its length.
 */
#include "downloader/link.h"

#include <gtest/gtest.h>

#include "downloader/tests/fakes.h"

namespace fetlar {
namespace {

using testing::LinkTo;
using testing::ScriptedBoard;

// Just the character after the dash counts: 2, 3 and n or N choose their ports, and anything else,
// or nothing, gives 0x3BC. A word without a dash is refused.
TEST(SelectPortSet, OptionWords) {
  struct Case {
    const char* word;
    bool valid;
    std::uint16_t dataPort;
  } cases[] = {
      {"-", true, 0x3BC},   {"-1", true, 0x3BC}, {"-9", true, 0x3BC},    {"-x", true, 0x3BC},
      {"-2abc", true, 0x378}, {"-3", true, 0x278}, {"-n", true, 0x40},   {"-N", true, 0x40},
      {"2", false, 0},      {"x", false, 0},     {"", false, 0},         {"/2", false, 0},
  };
  for (const Case& c : cases) {
    // Recognisable starting values show that a refused word leaves the data port as it was, at 1.
    PortSet set{1, 2, 3, 4};
    EXPECT_EQ(SelectPortSet(c.word, set), c.valid) << c.word;
    EXPECT_EQ(set.dataPort, c.valid ? c.dataPort : 1) << c.word;
  }
  PortSet nec{};
  SelectPortSet("-n", nec);
  EXPECT_EQ(nec.statusPort, 0x42);
  EXPECT_EQ(nec.ackMask, 0x02);
  EXPECT_EQ(nec.ackIdle, 0x00);
  PortSet lpt3{};
  SelectPortSet("-3", lpt3);
  EXPECT_EQ(lpt3.statusPort, 0x279);
  EXPECT_EQ(lpt3.ackMask, 0x80);
  EXPECT_EQ(lpt3.ackIdle, 0x80);
}

// A board that has answered during the settle delay: one poll ends each wait.
TEST(SendByte, NineWritesAndTwoWaitsPerByte) {
  // For A5 the low nibble goes first: 25 twice, then 05 with bit 0x20 dropped, then a wait. The
  // high nibble follows as 0A twice and 2A four times, then the second wait.
  struct Case {
    unsigned value;
    const char* expected;
  } cases[] = {
      {0xA5, "W25 W25 W05 R W0A W0A W2A W2A W2A W2A R"},
      {0x00, "W20 W20 W00 R W00 W00 W20 W20 W20 W20 R"},
      {0xFF, "W2F W2F W0F R W0F W0F W2F W2F W2F W2F R"},
      {0x13A, "W2A W2A W0A R W03 W03 W23 W23 W23 W23 R"},  // low 8 bits only
  };
  for (const Case& c : cases) {
    ScriptedBoard board(kIbmLpt1, 1);
    Link link = LinkTo(board, kIbmLpt1);
    // A sum that is not 0 at the start shows that SendByte adds to it and does not overwrite it.
    link.transferSum = 0x0100;
    SendByte(link, c.value);
    EXPECT_EQ(board.Folded(), c.expected) << c.value;
    EXPECT_EQ(link.transferSum, 0x0100 + (c.value & 0xFF)) << c.value;
  }
}

TEST(SendByte, WaitsFollowEachPortSetsPolarity) {
  // The NEC acknowledge bit rests at 0 and the printer port's at 1, yet both must give the same
  // log; a wait with the wrong polarity would end on its first read.
  for (const PortSet& set : {kIbmLpt2, kNecPc}) {
    ScriptedBoard board(set, 3);
    Link link = LinkTo(board, set);
    SendByte(link, 0x5C);
    EXPECT_EQ(board.Folded(), "W2C W2C W0C R*3 W05 W05 W25 W25 W25 W25 R*3") << set.dataPort;
  }
}

TEST(SendWord, LowByteFirst) {
  ScriptedBoard board(kIbmLpt1, 1);
  Link link = LinkTo(board, kIbmLpt1);
  SendWord(link, 0x8000);
  EXPECT_EQ(board.Folded(),
            "W20 W20 W00 R W00 W00 W20 W20 W20 W20 R "
            "W20 W20 W00 R W08 W08 W28 W28 W28 W28 R");
  // The sum takes the two bytes one by one, 00 + 80, and not the word 0x8000.
  EXPECT_EQ(link.transferSum, 0x0080);
}

TEST(TransferSum, WrapsModulo65536) {
  ScriptedBoard board(kIbmLpt1, 1);
  Link link = LinkTo(board, kIbmLpt1);
  // 257 times 255 is 65535, the largest 16-bit value; one more FF gives 0x100FE, of which 0x00FE
  // remains.
  for (int i = 0; i < 257; ++i) SendByte(link, 0xFF);
  EXPECT_EQ(link.transferSum, 0xFFFF);
  SendByte(link, 0xFF);
  EXPECT_EQ(link.transferSum, 0x00FE);
}

int breakChecks = 0;
void CountBreak() { ++breakChecks; }

// The first 1000 failed polls of a wait run back to back; every later
// failed poll is followed by one break check.
TEST(SendByte, BreakCheckAfterTheFirstThousandFailedPolls) {
  // An answer on read 1001 means 1000 failed polls and no check yet; on read 1500 there are 1499
  // failed polls and so 499 checks.
  struct Case {
    unsigned answerAfter;
    int checksPerWait;
  } cases[] = {{1, 0}, {1000, 0}, {1001, 0}, {1002, 1}, {1500, 499}};
  for (const Case& c : cases) {
    ScriptedBoard board(kIbmLpt1, c.answerAfter);
    Link link = LinkTo(board, kIbmLpt1);
    link.consoleBreak = CountBreak;
    breakChecks = 0;
    SendByte(link, 0x42);
    // Doubled because a byte has two waits, and the count of polls starts afresh in the second.
    EXPECT_EQ(breakChecks, 2 * c.checksPerWait) << c.answerAfter;
    // Nine writes plus the reads of both waits; a break check itself adds no port access.
    EXPECT_EQ(board.log.size(), 9 + 2 * c.answerAfter) << c.answerAfter;
  }
}

TEST(SetLinkIdle, WritesTheRestValueOnce) {
  ScriptedBoard board(kIbmLpt3, 1);
  Link link = LinkTo(board, kIbmLpt3);
  SetLinkIdle(link);
  EXPECT_EQ(board.Folded(), "WFF");
  // The rest value is not data, so it must stay out of the transfer sum.
  EXPECT_EQ(link.transferSum, 0);
}

}  // namespace
}  // namespace fetlar
