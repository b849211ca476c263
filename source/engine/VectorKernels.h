#pragma once

#include "VoiceBank.h"

#include <cstdint>
#include <vector>

namespace engine
{
constexpr int kKernelChunk = 128; // most samples renderLanes takes at once

// What renderLanes works in: the gathered lanes' patches and state, and per-sample
// intermediates. One per renderer (plug-in instances render on threads of their own);
// allocated with it, never while rendering.
struct KernelScratch
{
    static constexpr std::size_t kLanes = kLaneCount;
    static constexpr std::size_t kChunk = kKernelChunk;

    // Each gathered lane's patch.
    alignas (64) double ratio[kNumOperators][kLanes];
    alignas (64) float level[kNumOperators][kLanes], feedback[kLanes];

    // Each gathered lane's state.
    alignas (64) double currentFrequency[kLanes], targetFrequency[kLanes], glideStep[kLanes], bend[kLanes];
    alignas (64) double rate[kLanes], phase[kNumOperators][kLanes];
    alignas (64) float feedbackMemory[kLanes], gain[kLanes];
    alignas (64) float envValue[kNumOperators][kLanes], envAttack[kNumOperators][kLanes];
    alignas (64) float envDecay[kNumOperators][kLanes], envRelease[kNumOperators][kLanes];
    alignas (64) float envSustain[kNumOperators][kLanes];
    alignas (64) std::int32_t envState[kNumOperators][kLanes];

    alignas (64) double frequency[kChunk][kLanes];              // Hz, after glide and bend
    alignas (64) double increment[kNumOperators][kLanes];       // per sample, while the pitch is steady
    alignas (64) double phaseAt[kNumOperators][kChunk][kLanes]; // each operator's phase before each sample
    alignas (64) float envelope[kNumOperators][kChunk][kLanes]; // each operator's envelope at each sample
    alignas (64) float output[kNumOperators][kChunk][kLanes];
    alignas (64) float voice[kChunk][kLanes];
};

// Renders numSamples (at most kKernelChunk) of the given lanes, each with its own patch, as
// SIMD lanes on the current vector target, into outputs[i] for lanes[i] (overwriting). Every
// lane's samples and state are bit for bit what VoiceBank::renderLane gives: the same
// operations in the same order and precision, and a sine whose float result is proven equal to
// std::sin's (a lane whose rounding the vector sine cannot settle takes std::sin itself).
// Returns the vector target that rendered (Highway's target bits).
std::int64_t renderLanes (VoiceBank& bank,
                          const int* lanes,
                          int numLanes,
                          float* const* outputs,
                          int numSamples,
                          KernelScratch& scratch) noexcept;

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

// The vector sine as the kernels use it, for the accuracy tests: Highway's Sin on the current
// target, for count doubles.
void vectorSine (const double* x, double* y, std::size_t count) noexcept;
} // namespace engine
