/*
 * Builds QuorProcessors, reads and sets their parameters, makes timed MIDI events, renders them
 * offline and compares the results. An unknown parameter or a refused layout is reported with
 * ADD_FAILURE, so the test is marked failed but keeps running. raw then returns NaN, so any
 * comparison with it fails too.
 */
#include "RenderHarness.h"

#include "OfflineRender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>

namespace test
{
std::unique_ptr<QuorProcessor> makeProcessor (Settings settings, int numChannels)
{
    auto processor = std::make_unique<QuorProcessor>();

    // The processor is still returned, so a test with a refused layout fails but goes on.
    if (! setOutputChannels (*processor, numChannels))
        ADD_FAILURE() << "the processor refused " << numChannels << " channels";

    // Settings apply in the order given, so a later entry for the same ID wins.
    for (const auto& [id, value] : settings)
        setPlain (*processor, id, (float) value);

    return processor;
}

float raw (QuorProcessor& processor, const char* id)
{
    if (auto* value = processor.apvts.getRawParameterValue (id))
        return value->load();

    ADD_FAILURE() << "no parameter '" << id << "'";
    // NaN compares unequal to everything, so any expectation built on this result fails as well.
    return std::numeric_limits<float>::quiet_NaN();
}

void setPlain (QuorProcessor& processor, const char* id, float value)
{
    if (! setPlainParameter (processor, id, value))
        ADD_FAILURE() << "no parameter '" << id << "'";
}

ScheduledEvent noteOn (int sample, int note, float velocity, int channel)
{
    return { sample, juce::MidiMessage::noteOn (channel, note, velocity) };
}

ScheduledEvent noteOff (int sample, int note, int channel)
{
    return { sample, juce::MidiMessage::noteOff (channel, note) };
}

ScheduledEvent pitchWheel (int sample, int position, int channel)
{
    return { sample, juce::MidiMessage::pitchWheel (channel, position) };
}

juce::AudioBuffer<float> render (juce::AudioProcessor& processor,
                                 const std::vector<ScheduledEvent>& events,
                                 int numSamples,
                                 int blockSize,
                                 double sampleRate)
{
    // Sized up front from the processor's output channels; each block the callback receives is
    // appended at offset written, and returning true keeps the render going.
    juce::AudioBuffer<float> result (processor.getTotalNumOutputChannels(), numSamples);
    int written = 0;

    renderOffline (processor,
                   events,
                   numSamples,
                   sampleRate,
                   blockSize,
                   [&] (const juce::AudioBuffer<float>& block, int length)
                   {
                       for (int c = 0; c < result.getNumChannels(); ++c)
                           result.copyFrom (c, written, block, c, 0, length);
                       written += length;
                       return true;
                   });

    return result;
}

bool identical (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b)
{
    if (a.getNumChannels() != b.getNumChannels() || a.getNumSamples() != b.getNumSamples())
        return false;

    for (int c = 0; c < a.getNumChannels(); ++c)
        if (std::memcmp (a.getReadPointer (c), b.getReadPointer (c), sizeof (float) * (size_t) a.getNumSamples()) != 0)
            return false;

    return true;
}
} // namespace test
