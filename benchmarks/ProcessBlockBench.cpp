// processBlock cost per render path: 48 kHz stereo, 512-sample blocks, 1, 4, 8 or 16 held notes,
// every algorithm, every operator at level 0.5, feedback off (and at 1 for sixteen notes). Paths: "reference" (each
// voice alone, sample by sample) and each vector target this CPU runs (AVX3 = AVX-512, AVX2, SCALAR = the SSE2
// baseline). rtf: seconds of audio per CPU second; ns/voice-sample: CPU time per voice and sample.

#include "OfflineRender.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "engine/RenderPath.h"
#include "engine/VectorKernels.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <x86intrin.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;

void setPlain (QuorProcessor& processor, const juce::String& id, float value)
{
    if (! setPlainParameter (processor, id, value))
        throw std::invalid_argument ("no parameter " + id.toStdString());
}

// Path 0 is the reference; path p > 0 is the p-th vector target, widest first.
const char* selectPath (int path)
{
    const auto targets = engine::vectorTargets();
    if (path > (int) targets.size())
        return nullptr;
    const char* name = path == 0 ? "reference" : targets[(size_t) path - 1].name;
    return engine::forceRenderPath (name) ? name : nullptr;
}

void processBlockWithHeldNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int path = (int) state.range (0), voices = (int) state.range (1), algorithm = (int) state.range (2);
    const float feedback = (float) state.range (3);
    const char* name = selectPath (path);
    if (name == nullptr)
    {
        state.SkipWithError ("this CPU has no such vector target");
        return;
    }

    QuorProcessor processor;
    setPlain (processor, Params::kAlgo, (float) algorithm);
    setPlain (processor, Params::kFeedback, feedback);
    for (int o = 0; o < engine::kNumOperators; ++o) // every operator audible or modulating, none skipped
        setPlain (processor, Params::operatorID (o, Params::kLevel), 0.5f);

    processor.prepareToPlay (kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int note = 0; note < voices; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * note, 0.8f), 0);
    for (int block = 0; block < 20; ++block) // past the attack: the notes are held
    {
        processor.processBlock (buffer, midi);
        midi.clear();
    }

    for (auto _ : state)
    {
        processor.processBlock (buffer, midi);
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (name);
    const double seconds = static_cast<double> (state.iterations()) * kBlockSize / kSampleRate;
    state.counters["rtf"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.counters["ns/voice-sample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * kBlockSize * voices * 1.0e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);

    engine::resetRenderPath();
}
} // namespace

// Cycles per block (time-stamp counter) for sixteen notes held, the same notes deep in a long
// release (their level near 0, where denormal numbers would slow the arithmetic down if they were
// not flushed), and silence after them: the tail must not cost more than the sounding block.
void decayingTailBesideSoundingNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int phase = (int) state.range (0);
    QuorProcessor processor;
    for (int o = 0; o < engine::kNumOperators; ++o)
    {
        setPlain (processor, Params::operatorID (o, Params::kLevel), 0.5f);
        setPlain (processor, Params::operatorID (o, Params::kSustain), 1.0f);
        setPlain (processor, Params::operatorID (o, Params::kRelease), 8.0f);
    }

    processor.prepareToPlay (kSampleRate, kBlockSize);
    juce::AudioBuffer<float> buffer (2, kBlockSize);
    juce::MidiBuffer midi;
    for (int note = 0; note < 16; ++note)
        midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 2 * note, 0.8f), 0);
    processor.processBlock (buffer, midi);
    midi.clear();

    if (phase > 0)
    {
        for (int note = 0; note < 16; ++note)
            midi.addEvent (juce::MidiMessage::noteOff (1, 40 + 2 * note), 0);
        // 7 s into the 8 s release (the level falling from an eighth to nothing over the 90
        // blocks measured), or past its end.
        const int blocks = (int) ((phase == 1 ? 7.0 : 8.5) * kSampleRate / kBlockSize);
        for (int block = 0; block < blocks; ++block)
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }

    std::uint64_t cycles = 0;
    for (auto _ : state)
    {
        const auto start = __rdtsc();
        processor.processBlock (buffer, midi);
        cycles += __rdtsc() - start;
        benchmark::DoNotOptimize (buffer.getReadPointer (0));
    }

    state.SetLabel (phase == 0 ? "sounding" : phase == 1 ? "decaying tail" : "silence after it");
    state.counters["cycles/block"] = static_cast<double> (cycles) / static_cast<double> (state.iterations());
}

BENCHMARK (decayingTailBesideSoundingNotes)
    ->ArgName ("phase")
    ->DenseRange (0, 2)
    ->Iterations (90) // the last 0.96 s of the tail, block by block
    ->Unit (benchmark::kMicrosecond);

BENCHMARK (processBlockWithHeldNotes)
    ->ArgNames ({ "path", "voices", "algo", "feedback" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 1, 4, 8, 16 }, { 0, 1, 2, 3, 4, 5 }, { 0 } })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 16 }, { 0, 1, 2, 3, 4, 5 }, { 1 } })
    ->Unit (benchmark::kMicrosecond);

BENCHMARK_MAIN();
