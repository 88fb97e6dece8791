// The object file of a whole control store, for the benchmarks that read one.
#pragma once

#include <cstdint>
#include <cstdio>
#include <string>

#include "formats/zep_record.h"

namespace bench {

// Writes path with one record a location, words[a] at address a, in the
// record text Brevik writes; false when the file could not be written.
inline bool WriteObjectFile(const std::string& path, const std::uint32_t* words, int count) {
  std::FILE* file = std::fopen(path.c_str(), "w");
  if (!file) return false;
  char text[formats::kZepRecordTextMax];
  for (int a = 0; a < count; ++a)
    std::fwrite(text, 1, formats::FormatZepRecord(text, static_cast<std::uint16_t>(a), words[a], true), file);
  return std::fclose(file) == 0;
}

}  // namespace bench
