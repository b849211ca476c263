/*
 * Shared checks for the fuzz targets, each of which prints what failed to stderr and aborts, so
 * the fuzzer keeps the input that caused it. The targets call initialiseJuce from
 * LLVMFuzzerInitialize, before any processor is made. checkRendersFinite drives renderOffline with
 * two overlapping notes and passes every rendered block through checkFiniteAndBounded, which
 * bounds each sample by the processor's output bound.
 */
#include "FuzzSupport.h"

#include "OfflineRender.h"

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
    // The message goes out before the abort, so the fuzzer's report names the check that failed.
    std::fprintf (stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

void checkParametersInRange (QuorProcessor& processor)
{
    for (auto* parameter : processor.getParameters())
    {
        const float value = parameter->getValue();
        // JUCE's getValue gives the normalised value, so 0..1 holds for every parameter whatever
        // its plain range.
        check (value >= 0.0f && value <= 1.0f, "a parameter outside its range");
    }
}

void checkFiniteAndBounded (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    // Static, so the bound is asked for once per process, not once per block.
    static const float bound = QuorProcessor::outputBound();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
            check (std::isfinite (buffer.getSample (c, i)) && std::fabs (buffer.getSample (c, i)) <= bound,
                   "a sample that is not finite or beyond the output stage's bound");
}

void checkRendersFinite (QuorProcessor& processor)
{
    // The second note starts 40 samples in, at half velocity, so the two notes overlap within the
    // first block.
    const std::vector<ScheduledEvent> notes { { 0, juce::MidiMessage::noteOn (1, 60, 1.0f) },
                                              { 40, juce::MidiMessage::noteOn (1, 67, 0.5f) } };
    // 4 * 128 = 512 samples, so four blocks of 128, each checked over only the numSamples it
    // holds.
    renderOffline (processor,
                   notes,
                   4 * 128,
                   48000.0,
                   128,
                   [] (const juce::AudioBuffer<float>& block, int numSamples)
                   {
                       checkFiniteAndBounded (block, numSamples);
                       return true;
                   });
}
} // namespace fuzz
