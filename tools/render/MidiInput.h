#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>
#include <vector>

// Reads a Standard MIDI File (type 0 or 1): every track merged into one sequence whose
// timestamps are seconds, meta and system-exclusive events dropped. A file that cannot be read
// whole is a failure: returns false and says why in error.
bool loadMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error);

// The same for a file's bytes already in memory; name is what error messages call it.
bool readMidiData (const juce::MemoryBlock& bytes,
                   const juce::String& name,
                   juce::MidiMessageSequence& events,
                   juce::String& error);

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
