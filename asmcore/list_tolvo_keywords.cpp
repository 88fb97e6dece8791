// tolvo_keywords: prints Tolvo's keywords from their table, for the build's
// tools (not installed). With no argument, one name a line, in registration
// order; with --dict, one libFuzzer dictionary entry a line.
#include <cstdio>
#include <cstring>
#include <string>

#include "asmcore/tolvo_keywords.h"

namespace {

// The name as a dictionary entry: in double quotes, with a quote, a
// backslash or a byte outside printable ASCII written as \xHH.
std::string DictionaryEntry(const char* name) {
  std::string entry = "\"";
  for (const char* c = name; *c; ++c) {
    const unsigned char byte = static_cast<unsigned char>(*c);
    if (byte < 0x20 || byte > 0x7E || byte == '"' || byte == '\\') {
      char escaped[5];
      std::snprintf(escaped, sizeof escaped, "\\x%02X", byte);
      entry += escaped;
    } else {
      entry += *c;
    }
  }
  return entry + "\"";
}

}  // namespace

int main(int argc, char** argv) {
  const bool dictionary = argc == 2 && std::strcmp(argv[1], "--dict") == 0;
  if (argc > 2 || (argc == 2 && !dictionary)) {
    std::fputs("usage: tolvo_keywords [--dict]\n", stderr);
    return 2;
  }
  if (dictionary) std::puts("# Tolvo's keywords, from their table (asmcore/tolvo_keywords.h).");
  for (const char* name : asmcore::kTolvoKeywordNames) std::puts(dictionary ? DictionaryEntry(name).c_str() : name);
  return std::fflush(stdout) == 0 && !std::ferror(stdout) ? 0 : 1;
}
