#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// Reads a Standard MIDI File (type 0 or 1, framed as the standard says: see StandardMidiFile.h):
// every track merged into one sequence whose timestamps are seconds (through the file's tempo
// map), meta and system-exclusive events dropped. A file that cannot be read whole is a failure:
// returns false and says why in error, in one line that names the file.
bool loadMidiFile (const juce::File& file, juce::MidiMessageSequence& events, juce::String& error);

// The same for a file's bytes already in memory; name is what error messages call it.
bool readMidiData (const juce::MemoryBlock& bytes,
                   const juce::String& name,
                   juce::MidiMessageSequence& events,
                   juce::String& error);
