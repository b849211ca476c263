#pragma once

#include "engine/VoiceSettings.h"

#include <array>
#include <atomic>

// Raw-value pointers of the 27 parameters the voices play. The processor owns the one block and
// fills it in its constructor; the voices read it once per rendering call (and at a note's
// start) and hand the engine plain values. Index i is operator i + 1.
struct VoiceParams
{
    std::array<std::atomic<float>*, engine::kNumOperators> ratio {};
    std::array<std::atomic<float>*, engine::kNumOperators> level {};
    std::array<std::atomic<float>*, engine::kNumOperators> attack {};
    std::array<std::atomic<float>*, engine::kNumOperators> decay {};
    std::array<std::atomic<float>*, engine::kNumOperators> sustain {};
    std::array<std::atomic<float>*, engine::kNumOperators> release {};
    std::atomic<float>* algo = nullptr;
    std::atomic<float>* feedback = nullptr;
    std::atomic<float>* glide = nullptr;

    // The values now, as the engine takes them (the algorithm clamped to a valid index).
    engine::VoiceSettings read() const noexcept;
};
