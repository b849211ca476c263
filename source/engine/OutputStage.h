#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <array>

namespace engine
{
// What follows the voices: the anti-aliased tanh drive, the smoothed volume, and the block's peak.
// Drive gain and volume are smoothed over 20 ms; both start at the knobs' values at the first
// block after prepare(). Channel 0 has shaper memory of its own, every other channel shares the
// second slot (only mono and stereo are ever rendered).
class OutputStage
{
public:
    // Not while rendering: the ramp length for the rate, shaper memory as silence leaves it.
    void prepare (double sampleRate) noexcept;

    // Shapes every channel of the first numSamples, scales the first numOutputChannels by the
    // volume, and returns the largest absolute sample of all channels (0 for an empty block).
    // drive is 0..1, volumeDb in decibels, both read once per block.
    float process (juce::AudioBuffer<float>& buffer,
                   int numSamples,
                   int numOutputChannels,
                   float drive,
                   float volumeDb) noexcept;

    static float driveGain (float drive) noexcept;
    static float volumeGain (float volumeDb) noexcept;

    // No output sample is larger in magnitude, at any drive, with the volume at most
    // largestVolumeDb: the shaper's rail (1 + tanh (bias), reached below the bias) times its
    // largest rescaling (1 / tanh (1), at drive 0), times the volume's gain.
    static float bound (float largestVolumeDb) noexcept;

private:
    std::array<double, 2> lastInput {}, lastIntegral {}; // per slot: the previous argument and its ln(cosh)
    juce::SmoothedValue<float> driveSmoothed { 1.0f };
    juce::SmoothedValue<float> volumeSmoothed { 1.0f };
    bool smoothersNeedStart = false;
    float normaliserGain = -1.0f, normaliser = 0.0f; // the last drive gain's 1 / tanh (g)

    void shape (juce::AudioBuffer<float>& buffer, int numSamples, float drive) noexcept;
    float normaliserFor (float gain) noexcept;
    void applyVolume (juce::AudioBuffer<float>& buffer, int numSamples, int numOutputChannels, float volumeDb) noexcept;
};
} // namespace engine
