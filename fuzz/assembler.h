// The assembler harnesses' run: Brevik or Tolvo in-process as a user runs
// them with every output on.
#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <iterator>
#include <string>
#include <string_view>
#include <vector>

#include "fuzz/harness.h"

namespace fuzz {

// Removes the object file and listing an earlier run left and runs the
// assembler as "<name> -L -V <source>"; answers the exit status (0 or 1).
template <typename Run>
int RunAssembler(Run run, const char* name, const char* object, const char* source) {
  std::remove(object);
  std::remove("A.LST");
  return RunProgram(run, {name, "-L", "-V", source});
}

// The Tolvo harnesses' folder (fuzz::Setup, once per process): "s", which
// includes itself, and "d", a folder, beside the files of each input.
inline void SetUpTolvoFolder() {
  Setup();
  const char self[] = " include \"s\"\n db 1\n";
  WriteFile("s", reinterpret_cast<const std::uint8_t*>(self), sizeof self - 1);
  mkdir("d", 0755);
}

// The files of a Tolvo harness's input: the main source and three includes.
inline constexpr const char* kTolvoFiles[] = {"m.asm", "1", "2", "3"};

// Cuts the input at each line "---" into the files of kTolvoFiles (the rest
// goes into the last) and writes each; answers the parts, in that order.
inline std::vector<std::string_view> WriteTolvoFiles(const std::uint8_t* data, std::size_t size) {
  constexpr std::string_view kCut = "\n---\n";
  std::string_view rest(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> parts;
  for (std::size_t i = 0; i < std::size(kTolvoFiles); ++i) {
    std::string_view part = rest;
    if (i + 1 < std::size(kTolvoFiles)) {
      const std::size_t cut = rest.find(kCut);
      part = rest.substr(0, cut == std::string_view::npos ? rest.size() : cut + 1);
      rest = cut == std::string_view::npos ? std::string_view() : rest.substr(cut + kCut.size());
    }
    WriteFile(kTolvoFiles[i], reinterpret_cast<const std::uint8_t*>(part.data()), part.size());
    parts.push_back(part);
  }
  return parts;
}

}  // namespace fuzz
