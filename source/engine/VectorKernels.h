#pragma once

#include "VoiceBank.h"

#include <cstdint>
#include <vector>

namespace engine
{
namespace exactness
{
    // The vector sine (its reduction by π and its polynomial are in VectorKernels.cpp) is trusted on
    // this range; the engine's arguments stay within about ±30 (a phase of at most 2π plus
    // modulation of at most 3 × 7 radians, or 7 of feedback); beyond it a lane takes std::sin.
    constexpr double kSinTrustedRange = 64.0;

    // The vector sine's result y settles the float of std::sin (x) when every double within this
    // many ulps of y rounds to one float: the vector sine stays within 4 ulps of the C library's
    // (measured over 1.5 × 10^8 arguments on every target; the accuracy test holds it to a quarter of
    // this), so the C library's result lies within the margin and rounds to the same float. Decided
    // on the bits: below float precision a double has 29 more bits, and values whose 29 bits lie
    // within the margin of the half-way pattern are the ones that might round either way.
    constexpr std::uint64_t kSinRoundingMargin = 32;
    constexpr std::uint64_t kBelowFloatPrecision = (std::uint64_t { 1 } << 29) - 1;
    constexpr std::uint64_t kHalfWay = std::uint64_t { 1 } << 28;
    // |x| below 2^-100 (exact zeros included) is left to std::sin: no double of the trusted range
    // comes closer than 2^-53 to a non-zero multiple of π, so these are the only arguments whose sine
    // is that small, and there the float is not an ordinary one (subnormal or zero, where the 29-bit
    // rule does not hold) and the sign of a zero is std::sin's to give.
    constexpr double kSmallestTrustedArgument = 0x1p-100;
} // namespace exactness

constexpr int kKernelChunk = 64; // most samples renderLanes takes at once

// Lanes as a set: bit l stands for lane l.
using LaneSet = std::uint32_t;
static_assert (kMaxVoices <= 32, "a LaneSet holds every lane");

// What renderLanes works in and leaves its samples in. One per renderer (plug-in instances render
// on threads of their own); allocated with it (zeroed: the kernels read rows of it they have not
// written this time, and never use them), never while rendering. Lane-major per sample, so
// that a vector of lanes loads and stores whole; sized to stay in the first-level cache.
struct KernelScratch
{
    static constexpr std::size_t kLanes = kLaneCount;
    static constexpr std::size_t kChunk = kKernelChunk;

    alignas (64) double increment[kNumOperators][kLanes];     // per sample, while the pitch is steady
    alignas (64) double frequency[kChunk][kLanes];            // Hz after glide and bend, while it glides
    alignas (64) float envelope[2][kChunk][kLanes];           // the envelope of the operators in the works
    alignas (64) float output[kNumOperators][kChunk][kLanes]; // each operator's output at each sample
    alignas (64) float voice[kChunk][kLanes];                 // each lane's output at each sample
    alignas (64) float byLane[kLanes][kChunk];                // the same, each lane's samples side by side
};

// Renders numSamples (at most kKernelChunk) of the lanes in `lanes`, each with its own patch, in
// place in the bank, as SIMD lanes on the current vector target; lane l's samples land in
// scratch.voice[n][l] (other lanes' entries are left undefined, their state untouched). Every
// lane's samples and state are bit for bit what VoiceBank::renderLane gives: the same operations
// in the same order and precision, and a sine whose float result is proven equal to std::sin's
// (a lane whose rounding the vector sine cannot settle takes std::sin itself).
// Returns the vector target that rendered (Highway's target bits).
std::int64_t renderLanes (VoiceBank& bank, LaneSet lanes, int numSamples, KernelScratch& scratch) noexcept;

// Adds the samples renderLanes left for the lanes given into `into`, sample by sample, the lanes
// one after another in the order given (the order of the float additions is that order), on
// the current vector target.
void addLanes (KernelScratch& scratch, const int* lanes, int numLanes, float* into, int numSamples) noexcept;

// Writes each lane's samples, as they land when added into silence (+0 + sample), to
// outputs[lane] (numSamples of them; lanes not in the set untouched).
void spreadLanes (KernelScratch& scratch, LaneSet lanes, float* const* outputs, int numSamples) noexcept;

// Picks the vector target now (CPU detection happens on the first dispatch), so that the audio
// thread never does it. Called when a renderer is created.
void chooseVectorTarget() noexcept;

// The vector targets compiled into this binary that this CPU runs, widest first
// ("AVX3" for AVX-512, "AVX2", and for the SSE2 baseline on x86-64 "SCALAR" with g++ 12 or
// "EMU128" with clang, as Highway builds it for each compiler).
struct VectorTarget
{
    std::int64_t bits;
    const char* name;
};
std::vector<VectorTarget> vectorTargets();
const char* vectorTargetName (std::int64_t bits) noexcept;

// Makes renderLanes use the given target (0: the widest again). For tests, tools and benchmarks.
void forceVectorTarget (std::int64_t bits);

// The vector sine as the kernels use it, for the accuracy tests: sin (x) in double on the current
// target, for count doubles.
void vectorSine (const double* x, double* y, std::size_t count) noexcept;
} // namespace engine
