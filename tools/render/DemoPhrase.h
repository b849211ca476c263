#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

// The phrase quor-render plays without --midi: five bars at 120 bpm, chords on channel 1 and a
// melody on channel 2 whose long note is bent up a whole tone and back. Timestamps in seconds.
juce::MidiMessageSequence makeDemoPhrase();
