#pragma once

#include "CommandLine.h"

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// The events of a sequence (timestamps in seconds), placed at whole samples:
// sample = roundToInt (seconds × sampleRate).
struct ScheduledEvent
{
    int sample;
    juce::MidiMessage message;
};

// Sample positions stay well inside int, so that a position plus any tail still fits.
constexpr double kLatestEventSample = 1 << 30;

// Nothing when an event lies at or beyond kLatestEventSample.
std::optional<std::vector<ScheduledEvent>> scheduleEvents (const juce::MidiMessageSequence& events, double sampleRate);

// Receives each rendered block (numSamples valid samples per channel); returns false to stop.
using BlockSink = std::function<bool (const juce::AudioBuffer<float>& block, int numSamples)>;

// Called after each block with the fraction rendered so far.
using ProgressCallback = std::function<void (double fraction)>;

// Samples to render: the last event's position plus the tail.
juce::int64 renderLength (const std::vector<ScheduledEvent>& events, double tailSeconds, double sampleRate);

// Sets the output layout (1 or 2 channels). False if the processor refuses it.
bool setOutputChannels (juce::AudioProcessor& processor, int numChannels);

// The processor's parameter with that ID, or nullptr.
juce::RangedAudioParameter* findParameter (juce::AudioProcessor& processor, const juce::String& id);

// Every parameter of the parameter table, found by its ID in the processor, in table order: what
// tests, fuzzers and benchmarks automate (so a parameter added to the table is automated too).
std::vector<juce::RangedAudioParameter*> automatableParameters (juce::AudioProcessor& processor);

// Applies one plain value the way a host does: setValueNotifyingHost (convertTo0to1 (value)).
// False if the processor has no parameter with that ID.
bool setPlainParameter (juce::AudioProcessor& processor, const juce::String& id, double value);

// Selects a factory program (if any), then applies the plain values in order. On failure says
// why ("program 9 does not exist; programs are 0..5", "unknown parameter ID 'x'").
bool applyProgramAndSettings (juce::AudioProcessor& processor,
                              std::optional<int> program,
                              const std::vector<Setting>& settings,
                              juce::String& error);

// Prepares the processor and runs processBlock over [0, totalSamples) in blocks of blockSize
// from sample 0. An event at sample p goes into the block [b, b + blockSize) that holds it, at
// offset p - b; the last block is shortened to end at totalSamples. A processor that reports a
// latency of L samples (once prepared) renders L samples more and the sink gets all but its
// first L. Returns false if the sink stopped the render.
bool renderOffline (juce::AudioProcessor& processor,
                    const std::vector<ScheduledEvent>& events,
                    juce::int64 totalSamples,
                    double sampleRate,
                    int blockSize,
                    const BlockSink& sink,
                    const ProgressCallback& progress = {});
