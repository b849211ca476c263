#pragma once

#include <array>
#include <atomic>

// Raw-value pointers of the 27 parameters the voices read. The processor owns the one block
// and fills it in its constructor; the engine only loads through it. Index i is operator i + 1.
struct VoiceParams
{
    std::array<std::atomic<float>*, 4> ratio {};
    std::array<std::atomic<float>*, 4> level {};
    std::array<std::atomic<float>*, 4> attack {};
    std::array<std::atomic<float>*, 4> decay {};
    std::array<std::atomic<float>*, 4> sustain {};
    std::array<std::atomic<float>*, 4> release {};
    std::atomic<float>* algo = nullptr;
    std::atomic<float>* feedback = nullptr;
    std::atomic<float>* glide = nullptr;
};
