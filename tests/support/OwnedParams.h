#pragma once

#include "VoiceParams.h"

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>

namespace test
{
// Parameter values a test owns, behind the pointers the engine reads. Starts at the plug-in's
// defaults (the default patch: operators 1 and 2 at ratio 1, levels 0.9 and 0.6).
struct OwnedParams
{
    std::array<std::atomic<float>, 4> ratio, level, attack, decay, sustain, release;
    std::atomic<float> algo { 0.0f }, feedback { 0.0f }, glide { 0.0f };
    VoiceParams pointers;

    OwnedParams()
    {
        const float ratios[] = { 1.0f, 1.0f, 2.0f, 3.0f };
        const float levels[] = { 0.9f, 0.6f, 0.0f, 0.0f };
        for (size_t o = 0; o < 4; ++o)
        {
            ratio[o] = ratios[o];
            level[o] = levels[o];
            attack[o] = 0.005f;
            decay[o] = 0.5f;
            sustain[o] = 0.7f;
            release[o] = 0.4f;
            pointers.ratio[o] = &ratio[o];
            pointers.level[o] = &level[o];
            pointers.attack[o] = &attack[o];
            pointers.decay[o] = &decay[o];
            pointers.sustain[o] = &sustain[o];
            pointers.release[o] = &release[o];
        }
        pointers.algo = &algo;
        pointers.feedback = &feedback;
        pointers.glide = &glide;
    }

    OwnedParams (const OwnedParams&) = delete;
};
} // namespace test
