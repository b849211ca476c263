#pragma once

#include "AtomicFile.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <memory>

// Writes a 32-bit float WAV through an AtomicFile: a failed or interrupted render never leaves a
// partial file behind.
class WavFileSink
{
public:
    WavFileSink (const juce::File& target, double sampleRate, int numChannels);
    ~WavFileSink();

    // Empty when the file could be created; otherwise why not.
    juce::String getOpenError() const { return openError; }

    // False once anything could not be written; getWriteError() then says why.
    bool write (const juce::AudioBuffer<float>& block, int numSamples);
    juce::String getWriteError() const;

    // Completes the file and moves it into place. On failure says why and removes the temporary file.
    bool finish (juce::String& error);

private:
    juce::File target;
    AtomicFile file;
    juce::FileOutputStream* stream = nullptr; // owned by writer
    std::unique_ptr<juce::AudioFormatWriter> writer;
    juce::int64 framesWritten = 0;
    int numChannels = 0;
    juce::String openError;
};

// Peak and RMS of everything that passed through, over all channels.
class LevelMeter
{
public:
    void add (const juce::AudioBuffer<float>& block, int numSamples);
    float peak() const { return peakLevel; }
    double rms() const;

private:
    float peakLevel = 0.0f;
    double sumOfSquares = 0.0;
    juce::int64 count = 0;
};
