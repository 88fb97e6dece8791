// Tolvo's keywords: the one table of them. Tolvo registers them in this
// order and so does the reader of a definitions source, each giving every
// keyword its own statement (progasm/statements.cpp, asmcore/definitions.cpp);
// the build prints the table (tolvo_keywords) for the tools that want the
// names: the fuzz dictionary, the round trips, the check of the manual page.
#pragma once

#include <cstddef>
#include <iterator>

namespace asmcore {

// One row per keyword, in registration order: the keyword and its name. The
// order is the language's: it decides, with the names' hashes, which slot
// each keyword and each later name takes. A keyword's value stays 0, which
// an expression naming it reads; "+" and "-" are the operators of
// expressions and begin no statement.
#define TARVEX_TOLVO_KEYWORDS(X) \
  X(kOrg, "org")                 \
  X(kOfs, "ofs")                 \
  X(kEqu, "equ")                 \
  X(kDb, "db")                   \
  X(kDw, "dw")                   \
  X(kDs, "ds")                   \
  X(kDm, "dm")                   \
  X(kInclude, "include")         \
  X(kPlus, "+")                  \
  X(kMinus, "-")

enum class TolvoKeyword {
#define TARVEX_TOLVO_KEYWORD(keyword, name) keyword,
  TARVEX_TOLVO_KEYWORDS(TARVEX_TOLVO_KEYWORD)
#undef TARVEX_TOLVO_KEYWORD
};

// The names, by keyword.
inline constexpr const char* kTolvoKeywordNames[] = {
#define TARVEX_TOLVO_KEYWORD(keyword, name) name,
    TARVEX_TOLVO_KEYWORDS(TARVEX_TOLVO_KEYWORD)
#undef TARVEX_TOLVO_KEYWORD
};
inline constexpr std::size_t kTolvoKeywordCount = std::size(kTolvoKeywordNames);

}  // namespace asmcore
