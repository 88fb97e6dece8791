// A program's bytes decoded by a table of instructions: the first dm of a
// byte is taken, runs end where the given addresses do and cut the
// instruction they end in, operand targets wrap at 65536.
#include "asmcore/decode.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace asmcore {

// An item as a failed expectation shows it: {8000, 3, 2}.
void PrintTo(const DecodedItem& item, std::ostream* os) {
  char text[48];
  std::snprintf(text, sizeof text, "{%04X, %d, %d}", item.address, item.length, item.instruction);
  *os << text;
}

namespace {

const InstructionTable kTable = {
    {"nop", 0x00, 0, false}, {"ld", 0x3E, 1, false}, {"jp", 0xC3, 2, false},
    {"jr", 0x18, 1, true},   {"call", 0xCD, 2, true}, {"jump", 0xC3, 2, false}, {"jx", 0x118, 1, false},
};
constexpr int kNop = 0, kLd = 1, kJp = 2, kJr = 3, kCall = 4;

TEST(OpcodeTable, FirstDefinitionTakenAndDifferencesNamed) {
  std::vector<std::string> conflicts;
  const OpcodeTable t = BuildOpcodeTable(kTable, &conflicts);
  EXPECT_EQ(t.instruction[0xC3], kJp);
  EXPECT_EQ(t.instruction[0x18], kJr);  // jx's low byte is 18 too
  EXPECT_EQ(t.instruction[0x01], -1);
  // jump matches jp; jx differs from jr in mode.
  ASSERT_EQ(conflicts.size(), 1u);
  EXPECT_EQ(conflicts[0], "opcode 18: jr (size 1, relative) and jx (size 1) differ; jr is taken");
}

// A 16-bit address space with the given runs of bytes.
struct Space {
  std::unique_ptr<std::uint8_t[]> byte = std::make_unique<std::uint8_t[]>(formats::kHexAddressSpace);
  std::unique_ptr<bool[]> present = std::make_unique<bool[]>(formats::kHexAddressSpace);
  explicit Space(const std::vector<std::pair<unsigned, std::vector<int>>>& runs) {
    for (const auto& [at, bytes] : runs) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        const auto a = static_cast<std::uint16_t>(at + i);
        present[a] = true;
        byte[a] = static_cast<std::uint8_t>(bytes[i]);
      }
    }
  }
  AddressedBytes Bytes() const { return {byte.get(), present.get()}; }
};

// Instructions, a byte no dm begins, an instruction the run's end cuts into
// bytes, and a run at the top of the address space.
TEST(Decode, RunsItemsAndCuts) {
  const Space space({{0x8000, {0xC3, 0x05, 0x80, 0x18, 0xFB, 0x01, 0x3E, 0x07}},
                     {0x9000, {0xC3, 0x01}},
                     {0xFFFE, {0x00, 0xCD}}});
  const Decoding d = Decode(kTable, space.Bytes());
  const std::vector<DecodedItem> items = {
      {0x8000, 3, kJp}, {0x8003, 2, kJr}, {0x8005, 1, -1}, {0x8006, 2, kLd},  // first run
      {0x9000, 1, -1},  {0x9001, 1, -1},                                      // jp cut: two bytes
      {0xFFFE, 1, kNop}, {0xFFFF, 1, -1},                                     // call cut by the top
  };
  EXPECT_EQ(d.items, items);
  EXPECT_EQ(d.runStarts, (std::vector<std::size_t>{0, 4, 6}));
  ASSERT_EQ(d.itemStart.size(), formats::kHexAddressSpace);
  for (const DecodedItem& item : items) EXPECT_TRUE(d.itemStart[item.address]) << item.address;
  EXPECT_FALSE(d.itemStart[0x8001]);
  EXPECT_FALSE(d.itemStart[0x8007]);
  EXPECT_FALSE(d.itemStart[0x8008]);
}

TEST(Decode, NothingGivenNoRun) {
  const Space space({});
  const Decoding d = Decode(kTable, space.Bytes());
  EXPECT_TRUE(d.items.empty());
  EXPECT_TRUE(d.runStarts.empty());
}

TEST(OperandTarget, AddressesWrapAndNumbersAreNone) {
  struct Case {
    int instruction;
    unsigned at;
    std::vector<int> bytes;
    long target;
  };
  const Case cases[] = {
      {kJp, 0x8000, {0xC3, 0x05, 0x80}, 0x8005},    // a word, low byte first
      {kJp, 0xFFFF, {0xC3, 0x34, 0x12}, 0x1234},    // its bytes past the top wrap to 0000
      {kJr, 0x8003, {0x18, 0xFB}, 0x8000},          // back from the address after it
      {kJr, 0x0000, {0x18, 0x80}, 0xFF82},          // below 0000 wraps
      {kJr, 0xFFFC, {0x18, 0x7F}, 0x007D},          // above FFFF wraps
      {kCall, 0xFFF0, {0xCD, 0x20, 0x00}, 0x0013},  // a relative word wraps
      {kLd, 0x0100, {0x3E, 0x07}, -1},              // an absolute byte is a number
      {kNop, 0x0100, {0x00}, -1},
  };
  for (const Case& c : cases) {
    const Space space({{c.at, c.bytes}});
    EXPECT_EQ(OperandTarget(kTable[static_cast<std::size_t>(c.instruction)], space.byte.get(),
                            static_cast<std::uint16_t>(c.at)),
              c.target)
        << kTable[static_cast<std::size_t>(c.instruction)].name << " at " << c.at;
  }
}

}  // namespace
}  // namespace asmcore
