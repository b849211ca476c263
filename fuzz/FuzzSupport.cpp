#include "FuzzSupport.h"

#include <juce_events/juce_events.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace fuzz
{
void initialiseJuce()
{
    // Never shut down: libFuzzer ends the process with exit(), and a shutdown from a static's
    // destructor would run after JUCE's own statics (the DeletedAtShutdown list) are gone.
    juce::initialiseJuce_GUI();
}

void check (bool condition, const char* what)
{
    if (condition)
        return;
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void checkParametersInRange (QuorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        check (value >= 0.0f && value <= 1.0f, "a parameter outside its range");
    }
}

void checkFiniteAndBounded (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // The shaper's output is at most (1 + tanh 0.3) / tanh 1, and the volume at most +6 dB.
    static const float bound = (1.0f + std::tanh (0.3f)) / std::tanh (1.0f) * 2.0f;
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            check (std::isfinite (buffer.getSample (c, i)) && std::fabs (buffer.getSample (c, i)) <= bound,
                   "a sample that is not finite or beyond the output stage's bound");
}

void checkRendersFinite (QuorProcessor& processor)
{
    processor.prepareToPlay (48000.0, 128);
    juce::AudioBuffer<float> buffer (2, 128);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.5f), 40);
    for (int block = 0; block < 4; ++block)
    {
        processor.processBlock (buffer, midi);
        midi.clear();
        checkFiniteAndBounded (buffer, 128);
    }
    processor.releaseResources();
}
} // namespace fuzz
