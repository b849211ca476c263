// processBlock cost: sixteen held notes, 48 kHz stereo, 512-sample blocks, per algorithm, with
// feedback off and at 1. "rtf" is the real-time factor: seconds of audio per CPU second.

#include "PluginProcessor.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

void setPlain (QuorProcessor& processor, const char* id, float value)
{
    auto* parameter = processor.apvts.getParameter (id);
    parameter->setValueNotifyingHost (parameter->convertTo0to1 (value));
}

void processBlockWithSixteenNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    QuorProcessor processor;
    setPlain (processor, "algo", static_cast<float> (state.range (0)));
    setPlain (processor, "feedback", static_cast<float> (state.range (1)));
    for (int o = 0; o < 4; ++o) // every operator audible or modulating, none skipped
        setPlain (processor, ("op" + juce::String (o + 1) + "_level").toRawUTF8(), 0.5f);

    processor.prepareToPlay (kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int note = 0; note < 16; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * note, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.counters["rtf"] = benchmark::Counter (static_cast<double> (state.iterations()) * kBlockSize / kSampleRate,
                                                benchmark::Counter::kIsRate);
}
} // namespace

BENCHMARK (processBlockWithSixteenNotes)
    ->ArgNames ({ "algo", "feedback" })
    ->ArgsProduct ({ { 0, 1, 2, 3, 4, 5 }, { 0, 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
