/*
 * Reads MIDI from disk or from memory into one sequence of non-meta events timed in seconds, and
 * turns each failure into a one-line message naming the source. loadMidiFile checks that the file
 * exists and its size, then hands the bytes to readMidiData, which parses them, rejects type 2,
 * converts times, merges the tracks and filters the events.
 */
#include "MidiInput.h"

#include "StandardMidiFile.h"

bool loadMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error)
{
    if (! file.existsAsFile())
    {
        error = "cannot read MIDI file " + file.getFullPathName() + ": no such file";
        return false;
    }

    // JUCE's reader takes files up to 200 MB; so do we.
    constexpr juce::int64 kLargestFile = 200 * 1024 * 1024;
    // The size is checked before loading, so an oversized file is never read into memory.
    if (file.getSize() > kLargestFile)
    {
        error = file.getFullPathName() + " is too large for a Standard MIDI File";
        return false;
    }

    juce::MemoryBlock bytes;
    if (! file.loadFileAsData (bytes))
    {
        error = "cannot read MIDI file " + file.getFullPathName();
        return false;
    }

    return readMidiData (bytes, file.getFullPathName(), events, error);
}

bool readMidiData (const juce::MemoryBlock& bytes,
                   const juce::String& name,
                   juce::MidiMessageSequence& events,
                   juce::String& error)
{
    StandardMidiFile file;
    juce::String problem;
    if (! readStandardMidiFile (bytes, file, problem))
    {
        error = name + " is not a readable Standard MIDI File (" + problem + ")";
        return false;
    }

    if (file.format == 2)
    {
        error = name + " is a type 2 MIDI file (independent patterns); only types 0 and 1 can be rendered";
        return false;
    }

    // Ticks become seconds through the file's tempo map before the tracks are merged, so merged
    // timestamps are already in seconds.
    file.midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < file.midi.getNumTracks(); ++t)
        merged.addSequence (*file.midi.getTrack (t), 0.0);

    // events is cleared only after every check has passed, so on failure the caller's sequence
    // stays as it was.
    events.clear();
    for (const auto* holder : merged)
        if (! holder->message.isMetaEvent())
            events.addEvent (holder->message);

    return true;
}
