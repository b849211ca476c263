#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// A Standard MIDI File read by the standard's own framing rules, into a juce::MidiFile whose
// tracks hold their events at tick timestamps, as JUCE's reader would hold them: what JUCE
// does well (each tick's event order, note-offs matched to note-ons, ticks converted to seconds
// through the tempo map) stays JUCE's job, so a file JUCE reads correctly gives the very same
// events and times.
//
// The framing, as the standard has it:
// - the header chunk's stated length is honoured (what a longer header adds is skipped), and a
//   header inside a RIFF (RMID) wrapper is found;
// - chunks of unknown types are skipped; bytes after the last declared track are ignored;
// - running status is set by channel messages and cleared by system-exclusive, meta and system
//   common events (not by real-time bytes);
// - system-exclusive events (F0 and F7 escapes) of any length are skipped whole;
// - meta events take their stated length; a tempo event that is not 3 bytes long is ignored;
// - a track ends at its End of Track event (bytes after it are ignored) or at its chunk's end.
//
// Refused, with a reason: no header, a format other than 0, 1 or 2, a division of 0 ticks per
// quarter note, a time-code division with an unknown frame rate or 0 ticks per frame, fewer
// track chunks than declared, a chunk or an event that runs past the end of its chunk or of the
// file, a data byte without a status byte before it, a delta time longer than four bytes.
struct StandardMidiFile
{
    int format = 0;      // 0, 1 or 2
    juce::MidiFile midi; // tracks at tick timestamps, JUCE's time format set
};

// Returns false and says why in problem (one line, without the file's name) when the file cannot
// be read whole.
bool readStandardMidiFile (const juce::MemoryBlock& bytes, StandardMidiFile& result, juce::String& problem);
