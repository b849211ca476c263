// quor-render's MIDI file reader with arbitrary bytes: a clear error, or events it can schedule
// and render (the first quarter second of them) to finite samples.

#include "FuzzSupport.h"

#include "MidiInput.h"
#include "OfflineRender.h"

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    fuzz::initialiseJuce();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const std::uint8_t* data, std::size_t size)
{
    const juce::MemoryBlock bytes (data, size);
    juce::MidiMessageSequence events;
    juce::String error;
    if (! readMidiData (bytes, "input", events, error))
    {
        fuzz::check (error.startsWith ("input "), "a refusal without a reason");
        return 0;
    }

    const auto scheduled = scheduleEvents (events, 48000.0);
    if (! scheduled)
        return 0; // too long to render: the renderer says so

    QuorProcessor processor;
    const auto length = std::min<juce::int64> (renderLength (*scheduled, 0.05, 48000.0), 12000);
    renderOffline (processor,
                   *scheduled,
                   length,
                   48000.0,
                   512,
                   [] (const juce::AudioBuffer<float>& block, int numSamples)
                   {
                       fuzz::checkFiniteAndBounded (block, numSamples);
                       return true;
                   });
    return 0;
}
