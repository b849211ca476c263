#pragma once

#include <cstdint>

namespace engine
{
constexpr int kShaperRun = 256; // samples shaped at once (a longer call goes run by run)

// The drive shaper over numSamples samples of one channel, in place, on the current vector
// target: bit for bit what DriveShaper::shape gives sample after sample, with the same memory
// (lastInput, lastIntegral) before and after. gains and normalisers hold each frame's drive gain
// and its 1 / tanh.
//
// DriveShaper::shape's output is float (mean of tanh − tanh (bias)), the mean the difference
// quotient of ln(cosh) between the previous argument and this one. The C library's ln(cosh) is
// the memory and the reference; here a vector ln(cosh) whose distance from it is bounded
// (kLogCoshError) gives each sample's quotient with a bound on its error, and where every value
// within that bound rounds to one float, that float is the reference's. A sample where it does
// not, a step narrower than the midpoint width, and anything not finite take the reference's
// own arithmetic. The memory left is the C library's ln(cosh) of the last argument.
// Returns the vector target that shaped (Highway's target bits; 0 for no samples).
std::int64_t shapeSamples (float* samples,
                           const float* gains,
                           const float* normalisers,
                           int numSamples,
                           double& lastInput,
                           double& lastIntegral) noexcept;

// The vector ln(cosh) as shapeSamples uses it, for the accuracy tests, on the current target.
void vectorLogCosh (const double* x, double* y, int count) noexcept;

namespace exactness
{
    // The vector ln(cosh) L and the C library's differ by at most kLogCoshError × (1 + |L|): both
    // are within a few units in the last place of the true value (Highway's exp and log1p within
    // 1 and 2, the C library's cosh and log within 1 or 2), and this bound leaves a factor of
    // more than 30 beyond the sum of those errors.
    constexpr double kLogCoshError = 0x1p-46;

    // The quotient and the subtraction of tanh (bias) add at most a few ulps of rounding in double
    // on each side; the bound allows this much relative to their magnitudes.
    constexpr double kQuotientRounding = 0x1p-48;
} // namespace exactness
} // namespace engine
