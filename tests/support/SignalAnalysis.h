#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

namespace test
{
// Amplitude of the component at frequencyHz in samples [start, start + length) of a channel
// (Goertzel with a Hann window; a full-scale sine reads about 1).
double toneAmplitude (const juce::AudioBuffer<float>& buffer,
                      int channel,
                      int start,
                      int length,
                      double frequencyHz,
                      double sampleRate);
} // namespace test
