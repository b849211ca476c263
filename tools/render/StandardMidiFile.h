#pragma once

#include <juce_core/juce_core.h>

// A Standard MIDI File as the renderer needs it from JUCE's reader: the same file with every
// system-exclusive event left out (F0 sysex and F7 escape events: they carry no notes, and JUCE 7
// misreads both — an escape and a sysex packet without its closing F7 make it read the rest of the
// track as something else). Every other event keeps its bytes, its time (the left-out events'
// delta times move to the next event) and its place.
//
// Walks every track (delta times, running status, meta and sysex lengths). Returns false and
// says why when a track cannot be read as a whole: an event that runs past the end of its track,
// a data byte with no status before it, a delta time over four bytes. Bytes outside the tracks
// (the header, other chunks) are left as they are, for JUCE's reader to judge.
bool withoutSystemExclusive (const juce::MemoryBlock& file, juce::MemoryBlock& cleaned, juce::String& problem);
