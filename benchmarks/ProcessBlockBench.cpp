// What the engine costs, per render path: "reference" (each voice alone, sample by sample) and
// each vector target this CPU runs (AVX3 = AVX-512, AVX2, SCALAR = the SSE2 baseline). 48 kHz.
//
//   sixteenVoicesOnePatch   processBlock with 16 held notes of one patch (the patch compare.sh
//                           plays), blocks of 64 and 512 samples
//   sixteenPatchesPerLane   16 sounds of 16 different patches side by side, each with its own
//                           output stage (SoundRenderer), 512 samples per call
//   eventBlock              one 64-sample block of 16 sounding voices: plain, or with 16 notes
//                           starting in it, an envelope setting changed, a voice stolen, the
//                           state restored before it
//   processBlockWithHeldNotes, decayingTailBesideSoundingNotes: every algorithm and voice count;
//                           the cost of a decaying tail
//
// rtf: seconds of audio per CPU second; ns/voice-sample: CPU time per voice and sample;
// us/block: CPU time per block.

#include "OfflineRender.h"
#include "Parameters.h"
#include "PluginProcessor.h"
#include "engine/RenderPath.h"
#include "engine/SoundRenderer.h"
#include "engine/VectorKernels.h"

#include <juce_events/juce_events.h>

#include <benchmark/benchmark.h>

#include <stdexcept>
#include <vector>
#include <x86intrin.h>

namespace
{
constexpr double kSampleRate = 48000.0;
constexpr int kBlockSize = 512;
constexpr int kVoices = 16;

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

bool selectPathOrSkip (benchmark::State& state, int path)
{
    const char* name = selectPath (path);
    if (name == nullptr)
    {
        state.SkipWithError ("this CPU has no such vector target");
        return false;
    }
    state.SetLabel (name);
    return true;
}

void countSamples (benchmark::State& state, int blockSize, int voices)
{
    const double seconds = static_cast<double> (state.iterations()) * blockSize / kSampleRate;
    state.counters["rtf"] = benchmark::Counter (seconds, benchmark::Counter::kIsRate);
    state.counters["ns/voice-sample"] =
        benchmark::Counter (static_cast<double> (state.iterations()) * blockSize * voices * 1.0e-9,
                            benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

// The patch ../shared/peers/compare.sh plays: "Chain", every operator sounding or modulating for
// the whole note, feedback on operator 4, some drive.
void setComparedPatch (QuorProcessor& processor)
{
    setPlain (processor, Params::kAlgo, 0.0f);
    const float levels[] = { 0.9f, 0.7f, 0.5f, 0.4f }, ratios[] = { 1.0f, 1.0f, 2.0f, 3.0f };
    for (int o = 0; o < engine::kNumOperators; ++o)
    {
        setPlain (processor, Params::operatorID (o, Params::kLevel), levels[o]);
        setPlain (processor, Params::operatorID (o, Params::kRatio), ratios[o]);
        setPlain (processor, Params::operatorID (o, Params::kAttack), 0.005f);
        setPlain (processor, Params::operatorID (o, Params::kDecay), 0.4f);
        setPlain (processor, Params::operatorID (o, Params::kSustain), 0.6f);
        setPlain (processor, Params::operatorID (o, Params::kRelease), 0.3f);
    }
    setPlain (processor, Params::kFeedback, 0.3f);
    setPlain (processor, Params::kDrive, 0.25f);
    setPlain (processor, Params::kVolume, -6.0f);
}

// A processor with 16 notes held past their attack and decay, blocks of blockSize.
struct HeldNotes
{
    QuorProcessor processor;
    juce::AudioBuffer<float> buffer;
    juce::MidiBuffer midi;

    explicit HeldNotes (int blockSize) : buffer (2, blockSize)
    {
        setComparedPatch (processor);
        processor.prepareToPlay (kSampleRate, blockSize);
        for (int note = 0; note < kVoices; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * note, (juce::uint8) 100), 0);
        for (int block = 0; block < (int) (kSampleRate / blockSize); ++block) // a second in: sustaining
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
    }
};

void sixteenVoicesOnePatch (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    if (! selectPathOrSkip (state, (int) state.range (0)))
        return;
    const int blockSize = (int) state.range (1);
    HeldNotes held (blockSize);
    for (auto _ : state)
    {
        held.processor.processBlock (held.buffer, held.midi);
        benchmark::DoNotOptimize (held.buffer.getReadPointer (0));
    }
    countSamples (state, blockSize, kVoices);
    engine::resetRenderPath();
}

void sixteenPatchesPerLane (benchmark::State& state)
{
    if (! selectPathOrSkip (state, (int) state.range (0)))
        return;
    const juce::ScopedNoDenormals noDenormals;

    // Sixteen different sustaining patches, every operator sounding or modulating, some with
    // feedback; each sound its own note, velocity, drive and volume.
    juce::Random random (16);
    std::vector<engine::Sound> sounds (kVoices);
    for (int lane = 0; lane < kVoices; ++lane)
    {
        auto& sound = sounds[(size_t) lane];
        for (size_t o = 0; o < engine::kNumOperators; ++o)
        {
            sound.voice.ratio[o] = 0.5f + 0.25f * (float) random.nextInt (16);
            sound.voice.level[o] = 0.3f + 0.6f * random.nextFloat();
            sound.voice.envelopes[o] = { 0.005f, 0.3f, 0.5f + 0.4f * random.nextFloat(), 0.3f };
        }
        sound.voice.algorithm = lane % engine::kNumAlgorithms;
        sound.voice.feedback = lane % 2 == 0 ? 0.3f : 0.0f;
        sound.drive = 0.1f + 0.5f * random.nextFloat();
        sound.volumeDb = -6.0f;
        sound.note = 36 + 3 * lane;
        sound.velocity = 100.0f / 127.0f;
    }

    // Two seconds per call: the first second is attack and decay, the second sustains; what a
    // dataset renders.
    const std::int64_t length = (std::int64_t) (2 * kSampleRate);
    std::vector<std::vector<float>> outputs (kVoices, std::vector<float> ((size_t) length));
    std::vector<float*> pointers;
    for (auto& output : outputs)
        pointers.push_back (output.data());

    engine::SoundRenderer renderer;
    for (auto _ : state)
    {
        renderer.render (sounds.data(), kVoices, kSampleRate, pointers.data(), length);
        benchmark::DoNotOptimize (pointers[0][length - 1]);
    }
    countSamples (state, (int) length, kVoices);
    engine::resetRenderPath();
}

// One 64-sample block of 16 sounding voices after something happened, against the plain block.
enum class Event
{
    none,
    sixteenNotesStart,
    envelopeChanged,
    voiceStolen,
    stateRestored
};

void eventBlock (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const char* path = selectPath ((int) state.range (0));
    if (path == nullptr)
    {
        state.SkipWithError ("this CPU has no such vector target");
        return;
    }
    const auto event = (Event) state.range (1);
    constexpr int kEventBlock = 64;
    HeldNotes held (kEventBlock);
    auto& processor = held.processor;
    auto* attack = findParameter (processor, Params::operatorID (0, Params::kAttack));
    juce::MemoryBlock saved;
    processor.getStateInformation (saved);

    // Every block differs from the one before (notes move up and down a semitone, the attack
    // time goes back and forth), so that each one does the work again.
    juce::MidiBuffer events[2];
    for (int round = 0; round < 2; ++round)
    {
        if (event == Event::sixteenNotesStart) // every voice moves to a new note, spread over the block
            for (int note = 0; note < kVoices; ++note)
            {
                events[round].addEvent (juce::MidiMessage::noteOff (1, 36 + 3 * note + 1 - round), 4 * note);
                events[round].addEvent (juce::MidiMessage::noteOn (1, 36 + 3 * note + round, (juce::uint8) 100),
                                        4 * note);
            }
        if (event == Event::voiceStolen) // a seventeenth note takes a voice
            events[round].addEvent (juce::MidiMessage::noteOn (1, 90 + round, (juce::uint8) 100), 17);
    }

    int round = 0;
    for (auto _ : state)
    {
        round = 1 - round;
        if (event == Event::envelopeChanged) // every sounding voice takes a new attack time
            attack->setValueNotifyingHost (round == 0 ? 0.2f : 0.3f);
        if (event == Event::stateRestored) // on the message thread, between two blocks
        {
            state.PauseTiming();
            processor.setStateInformation (saved.getData(), (int) saved.getSize());
            state.ResumeTiming();
        }
        held.midi = events[round];
        processor.processBlock (held.buffer, held.midi);
        benchmark::DoNotOptimize (held.buffer.getReadPointer (0));
    }

    const char* names[] = { "plain", "16 notes start", "envelope changed", "voice stolen", "state restored" };
    state.SetLabel (std::string (path) + ", " + names[(int) event]);
    engine::resetRenderPath();
}

void processBlockWithHeldNotes (benchmark::State& state)
{
    const juce::ScopedJuceInitialiser_GUI juce;
    const int voices = (int) state.range (1), algorithm = (int) state.range (2);
    const float feedback = (float) state.range (3);
    if (! selectPathOrSkip (state, (int) state.range (0)))
        return;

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
    countSamples (state, kBlockSize, voices);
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

// Paths: 0 reference, 1.. the vector targets widest first (a path this CPU lacks is skipped).
BENCHMARK (sixteenVoicesOnePatch)
    ->ArgNames ({ "path", "block" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 64, 512 } })
    ->Unit (benchmark::kMicrosecond);
BENCHMARK (sixteenPatchesPerLane)->ArgNames ({ "path" })->DenseRange (0, 3)->Unit (benchmark::kMillisecond);
BENCHMARK (eventBlock)
    ->ArgNames ({ "path", "event" })
    ->ArgsProduct ({ { 0, 1, 2, 3 }, { 0, 1, 2, 3, 4 } })
    ->Unit (benchmark::kMicrosecond);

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
