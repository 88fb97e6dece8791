#include <gtest/gtest.h>

#include "loadimage/hex2load.h"

namespace loadimage {
namespace {

TEST(ParseNumber, FourNotationsAndTheirLimits) {
  const struct {
    const char* text;
    std::uint32_t max;
    bool ok;
    std::uint32_t value;
  } cases[] = {
      {"32768", 0xFFFF, true, 0x8000}, {"0x8000", 0xFFFF, true, 0x8000}, {"0X80ff", 0xFFFF, true, 0x80FF},
      {"8000h", 0xFFFF, true, 0x8000}, {"ffH", 0xFF, true, 0xFF},         {"0", 0xFF, true, 0},
      {"65535", 0xFFFF, true, 0xFFFF}, {"65536", 0xFFFF, false, 0},       {"10000h", 0xFFFF, false, 0},
      {"256", 0xFF, false, 0},         {"0x100", 0xFF, false, 0},         {"99999999999999", 0xFFFF, false, 0},
      {"", 0xFFFF, false, 0},          {"0x", 0xFFFF, false, 0},          {"h", 0xFFFF, false, 0},
      {"-1", 0xFFFF, false, 0},        {"12a", 0xFFFF, false, 0},         {"8000 ", 0xFFFF, false, 0},
      {"0x8000h", 0xFFFF, false, 0},   {"+5", 0xFFFF, false, 0},          {"#8000", 0xFFFF, true, 0x8000},
      {"#2a", 0xFF, true, 0x2A},       {"#FF", 0xFF, true, 0xFF},         {"#100", 0xFF, false, 0},
      {"#", 0xFFFF, false, 0},         {"#2Ah", 0xFFFF, false, 0},        {"#0x2A", 0xFFFF, false, 0},
      {"##2A", 0xFFFF, false, 0},      {"2A#", 0xFFFF, false, 0},         {"#-1", 0xFFFF, false, 0},
  };
  for (const auto& c : cases) {
    std::uint32_t value = 12345;
    EXPECT_EQ(ParseNumber(c.text, c.max, value), c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(value, c.value) << c.text;
    }
  }
}

}  // namespace
}  // namespace loadimage
