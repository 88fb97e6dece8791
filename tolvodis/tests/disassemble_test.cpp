#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tolvodis/tolvodis.h"

namespace tolvodis {
namespace {

const asmcore::InstructionTable kTable = {
    {"nop", 0x00, 0, false}, {"ld", 0x3E, 1, false}, {"jp", 0xC3, 2, false},
    {"jr", 0x18, 1, true},   {"call", 0xCD, 2, true}, {"jump", 0xC3, 2, false}, {"jx", 0x118, 1, false},
};

struct Disassembly {
  Image image;
  std::vector<std::string> reserved = {"org", "L8000"};
  std::string Of(const std::vector<std::pair<unsigned, std::vector<int>>>& runs, const std::vector<Symbol>* symbols = nullptr) {
    ResetImage(image);
    for (const auto& [at, bytes] : runs) {
      for (std::size_t i = 0; i < bytes.size(); ++i) {
        image.present[at + i] = true;
        image.byte[at + i] = static_cast<std::uint8_t>(bytes[i]);
      }
    }
    Program p;
    p.instructions = &kTable;
    p.reservedNames = &reserved;
    p.image = &image;
    p.symbols = symbols;
    p.definitionsName = "defs.inc";
    std::string source, why;
    EXPECT_TRUE(Disassemble(p, source, why)) << why;
    return source;
  }
};

TEST(Disassemble, LabelsTargetsCutsAndRuns) {
  Disassembly d;
  // jp 8005 (a label), jr back to 8000 (a reserved name: a number), two
  // unknown bytes, ld; a second run whose jp is cut by its end.
  const std::string s = d.Of({{0x8000, {0xC3, 0x05, 0x80, 0x18, 0xFB, 0x01, 0x02, 0x3E, 0x07}}, {0x9000, {0xC3, 0x01}}});
  EXPECT_EQ(s,
            "        include \"defs.inc\"\n"
            "        org 08000h\n"
            "        jp     L8005                     ; 8000  C3 05 80\n"
            "        jr     08000h                    ; 8003  18 FB\n"
            "L8005   db     001h, 002h                ; 8005  01 02\n"
            "        ld     007h                      ; 8007  3E 07\n"
            "        org 09000h\n"
            "        db     0C3h, 001h                ; 9000  C3 01\n");
}

TEST(Disassemble, SymbolNamesWhereTheyFit) {
  Disassembly d;
  const std::vector<Symbol> symbols = {{"loop", 0x0100}, {"org", 0x0102}, {"2x", 0x0102}, {"again", 0x0100}};
  const std::string s = d.Of({{0x0100, {0x00, 0x18, 0xFD}}}, &symbols);
  EXPECT_NE(s.find("loop    nop"), std::string::npos) << s;
  EXPECT_NE(s.find("jr     loop"), std::string::npos) << s;
  EXPECT_EQ(s.find("again"), std::string::npos) << s;
  EXPECT_EQ(s.find("2x"), std::string::npos) << s;
}

// Labels only while Tolvo's table has room beside the definitions' names:
// with two slots left, the first two targets by address get one, the third
// is a number.
TEST(Disassemble, LabelsWhileTheSymbolTableHasRoom) {
  Disassembly d;
  d.reserved.clear();
  for (int i = 0; i < asmcore::kSymbolSlots - 2; ++i) d.reserved.push_back("n" + std::to_string(i));
  const std::string s = d.Of({{0x0200, {0xC3, 0x00, 0x02, 0xC3, 0x03, 0x02, 0xC3, 0x06, 0x02}}});
  EXPECT_NE(s.find("L0200   jp     L0200"), std::string::npos) << s;
  EXPECT_NE(s.find("L0203   jp     L0203"), std::string::npos) << s;
  EXPECT_NE(s.find("        jp     00206h"), std::string::npos) << s;
}

}  // namespace
}  // namespace tolvodis
