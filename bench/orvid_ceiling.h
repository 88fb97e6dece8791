// The ceiling of Orvid's vector renderers: the arithmetic of one step of a
// renderer on independent vectors of points that never escape, with no look
// at the lanes, no refill and no cycle check. z-updates per second of this
// loop bound what a renderer of the same instruction set can reach.
#pragma once

#include <cstdint>

namespace orvidbench {

// Most vectors in flight a ceiling kernel is built for.
inline constexpr int kCeilingVectorsMax = 8;

// Runs vectors (1 to kCeilingVectorsMax) vectors of the ISA's width for
// steps steps each; returns the sum of the lanes' counts, which is
// vectors * lanes * steps when every step was made.
std::int64_t CeilingAvx2(int vectors, std::int64_t steps);
std::int64_t CeilingAvx512(int vectors, std::int64_t steps);

inline constexpr int kAvx2Lanes = 4;
inline constexpr int kAvx512Lanes = 8;

}  // namespace orvidbench
