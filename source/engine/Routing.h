#pragma once

#include "VoiceConstants.h"

#include <array>
#include <cstdint>

namespace engine
{
constexpr int kNumAlgorithms = 6;

// Bit k stands for operator k + 1.
constexpr std::uint32_t op (int number)
{
    return 1u << (number - 1);
}

// One algorithm: which operators modulate each operator (always higher-numbered ones, so an
// operator's modulators are computed before it in the same sample), and which are heard. The
// names are the texts of the "algo" parameter's choices.
struct Algorithm
{
    const char* name;                                    // UTF-8
    std::array<std::uint32_t, kNumOperators> modulators; // of operators 1..4
    std::uint32_t carriers;
};

// The algorithm index is the value of "algo".
constexpr Algorithm kAlgorithms[kNumAlgorithms] = {
    { "Chain", { op (2), op (3), op (4), 0 }, op (1) },
    { "Twin Stack", { op (2), 0, op (4), 0 }, op (1) | op (3) },
    { "3\xe2\x86\x92"
      "Carrier",
      { op (2) | op (3) | op (4), 0, 0, 0 },
      op (1) },
    { "Y-Stack", { op (2) | op (3), op (4), op (4), 0 }, op (1) },
    { "Parallel", { op (3), op (4), 0, 0 }, op (1) | op (2) },
    { "Additive", { 0, 0, 0, 0 }, op (1) | op (2) | op (3) | op (4) },
};

// Operator indices are 0-based here (0 is operator 1).
constexpr bool isCarrier (int algorithm, int operatorIndex)
{
    return (kAlgorithms[algorithm].carriers & (1u << operatorIndex)) != 0;
}

constexpr bool modulates (int algorithm, int modulatorIndex, int targetIndex)
{
    return (kAlgorithms[algorithm].modulators[(std::size_t) targetIndex] & (1u << modulatorIndex)) != 0;
}

constexpr int carrierCount (int algorithm)
{
    int count = 0;
    for (int o = 0; o < kNumOperators; ++o)
        count += isCarrier (algorithm, o) ? 1 : 0;
    return count;
}
} // namespace engine
