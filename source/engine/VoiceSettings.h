#pragma once

#include "VoiceConstants.h"

#include <array>

namespace engine
{
// The settings of one envelope, as juce::ADSR::Parameters holds them: times in seconds,
// sustain 0..1.
struct EnvelopeSettings
{
    float attack = 0.1f, decay = 0.1f, sustain = 1.0f, release = 0.1f;

    bool operator== (const EnvelopeSettings& other) const noexcept
    {
        return attack == other.attack && decay == other.decay && sustain == other.sustain && release == other.release;
    }
    bool operator!= (const EnvelopeSettings& other) const noexcept { return ! (*this == other); }
};

// One voice's patch: the plain values of the voice's 27 parameters, as a lane of the engine
// plays them. Index i is operator i + 1. The plug-in gives every lane the same settings, read
// once per rendering call; a renderer of many sounds gives each lane its own. It has no
// defaults of its own: those belong to the parameter table.
struct VoiceSettings
{
    std::array<float, kNumOperators> ratio {}; // × the note's frequency
    std::array<float, kNumOperators> level {}; // 0..1
    std::array<EnvelopeSettings, kNumOperators> envelopes {};
    int algorithm = 0;     // 0..kNumAlgorithms - 1
    float feedback = 0.0f; // 0..1
    float glide = 0.0f;    // 0..1

    bool operator== (const VoiceSettings& other) const noexcept
    {
        return ratio == other.ratio && level == other.level && envelopes == other.envelopes
               && algorithm == other.algorithm && feedback == other.feedback && glide == other.glide;
    }
    bool operator!= (const VoiceSettings& other) const noexcept { return ! (*this == other); }
};
} // namespace engine
