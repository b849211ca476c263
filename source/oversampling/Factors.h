#pragma once

#include <array>

namespace oversampling
{
// The factors a user can choose: 1 is the host's rate, the sound as it has always been.
constexpr std::array<int, 4> kFactors { 1, 2, 4, 8 };

constexpr bool isFactor (int factor) noexcept
{
    for (const int f : kFactors)
        if (f == factor)
            return true;
    return false;
}
} // namespace oversampling
