#include "DemoPhrase.h"

#include <initializer_list>

namespace
{
constexpr double kBeat = 0.5; // seconds per beat at 120 bpm
constexpr int kChordChannel = 1;
constexpr int kMelodyChannel = 2;

struct Note
{
    int pitch;
    double startBeat;
    double beats;
};

void addNote (juce::MidiMessageSequence& sequence, int channel, const Note& note, float velocity)
{
    const double start = note.startBeat * kBeat;
    const double end = (note.startBeat + note.beats) * kBeat - 0.02; // a hair of air between notes
    sequence.addEvent (juce::MidiMessage::noteOn (channel, note.pitch, velocity), start);
    sequence.addEvent (juce::MidiMessage::noteOff (channel, note.pitch), end);
}

void addChord (juce::MidiMessageSequence& sequence, std::initializer_list<int> pitches, double startBeat, double beats)
{
    for (const int pitch : pitches)
        addNote (sequence, kChordChannel, { pitch, startBeat, beats }, 0.35f);
}

// A wheel ramp on the melody channel, from one position to another over a number of beats.
void addBend (juce::MidiMessageSequence& sequence, double startBeat, double beats, int from, int to)
{
    constexpr int steps = 24;
    for (int i = 0; i <= steps; ++i)
    {
        const double t = (startBeat + beats * i / steps) * kBeat;
        const int position = from + (to - from) * i / steps;
        sequence.addEvent (juce::MidiMessage::pitchWheel (kMelodyChannel, position), t);
    }
}
} // namespace

juce::MidiMessageSequence makeDemoPhrase()
{
    juce::MidiMessageSequence sequence;

    addChord (sequence, { 48, 52, 55, 59 }, 0.0, 4.0);  // Cmaj7
    addChord (sequence, { 45, 52, 55, 60 }, 4.0, 4.0);  // Am7
    addChord (sequence, { 41, 57, 60, 64 }, 8.0, 4.0);  // Fmaj7
    addChord (sequence, { 43, 53, 59, 62 }, 12.0, 4.0); // G7
    addChord (sequence, { 36, 48, 55, 64 }, 16.0, 4.0); // C

    const Note melody[] = {
        { 76, 0.0, 1.0 },  { 79, 1.0, 1.0 },  { 83, 2.0, 1.5 },  { 81, 3.5, 0.5 }, { 79, 4.0, 1.0 },
        { 76, 5.0, 1.0 },  { 72, 6.0, 1.0 },  { 74, 7.0, 1.0 },  { 76, 8.0, 1.0 }, { 77, 9.0, 1.0 },
        { 81, 10.0, 2.0 }, { 79, 12.0, 4.0 }, { 72, 16.0, 4.0 },
    };
    for (const auto& note : melody)
        addNote (sequence, kMelodyChannel, note, 0.65f);

    // The long G is bent up to A and back down.
    addBend (sequence, 13.0, 1.0, 8192, 16383);
    addBend (sequence, 14.5, 1.0, 16383, 8192);

    sequence.sort();
    return sequence;
}
