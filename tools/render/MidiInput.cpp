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
    juce::MemoryBlock cleaned;
    juce::String problem;
    if (! withoutSystemExclusive (bytes, cleaned, problem))
    {
        error = name + " is not a readable Standard MIDI File (" + problem + ")";
        return false;
    }

    juce::MemoryInputStream stream (cleaned, false);
    juce::MidiFile midi;
    int fileType = -1;
    if (! midi.readFrom (stream, true, &fileType))
    {
        error = name + " is not a readable Standard MIDI File";
        return false;
    }

    if (fileType != 0 && fileType != 1)
    {
        error = name + " is a type " + juce::String (fileType) + " MIDI file; only types 0 and 1 can be rendered";
        return false;
    }

    midi.convertTimestampTicksToSeconds();

    juce::MidiMessageSequence merged;
    for (int t = 0; t < midi.getNumTracks(); ++t)
        merged.addSequence (*midi.getTrack (t), 0.0);

    events.clear();
    for (const auto* holder : merged)
        if (! holder->message.isMetaEvent())
            events.addEvent (holder->message);

    return true;
}
