// The render loop under host-like abuse: no allocation, finite output, no subnormals.

#include "support/AllocationCounter.h"
#include "support/MessageThread.h"
#include "support/RenderHarness.h"

#include "ParameterTable.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <vector>

namespace
{
// Random notes, wheel moves and controller messages spread over a block.
void addRandomMidi (juce::MidiBuffer& midi, juce::Random& random, int blockSize)
{
    for (int e = random.nextInt (4); --e >= 0;)
    {
        const int position = random.nextInt (blockSize);
        const int channel = 1 + random.nextInt (16);
        switch (random.nextInt (4))
        {
            case 0:
                midi.addEvent (juce::MidiMessage::noteOn (channel, random.nextInt (128), random.nextFloat()), position);
                break;
            case 1:
                midi.addEvent (juce::MidiMessage::noteOff (channel, random.nextInt (128)), position);
                break;
            case 2:
                midi.addEvent (juce::MidiMessage::pitchWheel (channel, random.nextInt (16384)), position);
                break;
            default:
                midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, random.nextInt (128)), position);
                break;
        }
    }
}
} // namespace

namespace
{
void* volatile sink = nullptr; // the pointer itself volatile: keeps the compiler from eliding the allocations below

// Makes one allocation and frees it through one of the heap's entry points.
struct HeapWay
{
    const char* name;
    std::function<void()> allocateAndFree;
};

const HeapWay kHeapWays[] = {
    { "malloc/free",
      []
      {
          sink = std::malloc (24);
          std::free ((void*) sink);
      } },
    { "calloc/free",
      []
      {
          sink = std::calloc (3, 8);
          std::free ((void*) sink);
      } },
    { "realloc/free",
      []
      {
          sink = std::realloc (nullptr, 24);
          std::free ((void*) sink);
      } },
    { "posix_memalign/free",
      []
      {
          void* p = nullptr;
          (void) posix_memalign (&p, 64, 24);
          sink = p;
          std::free (p);
      } },
    { "aligned_alloc/free",
      []
      {
          sink = aligned_alloc (64, 64);
          std::free ((void*) sink);
      } },
    { "new/delete",
      []
      {
          auto* p = new int (1);
          sink = p;
          delete p;
      } },
    { "new[]/delete[]",
      []
      {
          auto* p = new int[3];
          sink = p;
          delete[] p;
      } },
    { "nothrow new/delete",
      []
      {
          auto* p = new (std::nothrow) int (1);
          sink = p;
          delete p;
      } },
    { "aligned new/delete",
      []
      {
          struct alignas (64) Wide
          {
              float x[16];
          };
          auto* p = new Wide();
          sink = p;
          delete p;
      } },
    { "juce::HeapBlock",
      []
      {
          juce::HeapBlock<float> block (100);
          sink = block.get();
      } },
};

// Every sample of the first numSamples finite, within the output stage's bound and never subnormal.
testing::AssertionResult everySampleIsSound (const juce::AudioBuffer<float>& buffer, int numSamples)
{
    static const float bound = QuorProcessor::outputBound();
    for (int c = 0; c < buffer.getNumChannels(); ++c)
        for (int i = 0; i < numSamples; ++i)
        {
            const float x = buffer.getSample (c, i);
            if (! std::isfinite (x) || std::fabs (x) > bound || std::fpclassify (x) == FP_SUBNORMAL)
                return testing::AssertionFailure() << "channel " << c << ", sample " << i << " is " << x;
        }
    return testing::AssertionSuccess();
}
} // namespace

TEST (Realtime, TheAllocationCounterSeesEveryWayIntoTheHeap)
{
    if (! test::allocationsAreCounted())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    for (const auto& way : kHeapWays)
    {
        const test::ScopedAllocationCount count;
        way.allocateAndFree();
        EXPECT_EQ (count.count(), 2) << way.name << ": one call in, one call out";
    }
}

namespace
{
// A host's life around processBlock: notes on all channels (more than sixteen at once: stealing),
// wheel, pedal, automation of every parameter (through every algorithm), program changes and
// state restores between blocks. Counts the heap calls made inside processBlock only.
long heapCallsInProcessBlock (QuorProcessor& processor, int blocks, bool programAndRestoreTogether)
{
    constexpr int blockSize = 256;
    processor.prepareToPlay (test::kSampleRate, blockSize);

    juce::MemoryBlock state;
    processor.getStateInformation (state);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (11);
    const auto automated = automatableParameters (processor);
    auto* algorithm = findParameter (processor, Params::kAlgo);

    long calls = 0;
    for (int block = 0; block < blocks; ++block)
    {
        midi.clear();
        addRandomMidi (midi, random, blockSize);
        if (block % 3 == 0)
            for (int n = 0; n < 6; ++n)
                midi.addEvent (juce::MidiMessage::noteOn (1, 30 + random.nextInt (80), 0.9f),
                               random.nextInt (blockSize));
        automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat());
        if (block % 40 == 0)
            algorithm->setValueNotifyingHost (algorithm->convertTo0to1 ((float) (block / 40 % engine::kNumAlgorithms)));

        const bool program = block % 37 == 5;
        const bool restore = programAndRestoreTogether ? program : (block % 53 == 20 && ! program);
        if (program)
            processor.setCurrentProgram (random.nextInt (6));
        if (restore)
            processor.setStateInformation (state.getData(), (int) state.getSize());

        const test::ScopedAllocationCount count;
        processor.processBlock (buffer, midi);
        calls += count.count();
    }
    return calls;
}
} // namespace

TEST (Realtime, ProcessBlockCallsNoHeapFunctionThroughAllAHostDoes)
{
    if (! test::allocationsAreCounted())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    for (const int factor : { 1, 4, 8 }) // oversampled too: the decimator and the MIDI room are made beforehand
    {
        auto processor = test::makeProcessor ({ { "feedback", 0.5 }, { "glide", 0.3 } });
        processor->setOversampling (factor);
        EXPECT_EQ (heapCallsInProcessBlock (*processor, 500, true), 0) << factor << "x";
    }
}

TEST (Realtime, ProcessBlockCallsNoHeapFunctionWithTheEditorOpen)
{
    if (! test::allocationsAreCounted())
        GTEST_SKIP() << "a sanitizer owns the allocator in this build";

    // The editor lives on the message thread, its timers running, while this thread renders.
    // (A program and a restore between the same two blocks make the next block tell the host
    // every value; the editor's attachments hear that too, and JUCE posts them a message, as it
    // does for host automation arriving on the audio thread. That pairing is left out here.)
    auto processor = test::makeProcessor();
    std::unique_ptr<juce::AudioProcessorEditor> editor (processor->createEditorIfNeeded());
    ASSERT_NE (editor, nullptr);
    {
        const test::MessageLoopRunning running;
        EXPECT_EQ (heapCallsInProcessBlock (*processor, 500, false), 0);
    }
    processor->editorBeingDeleted (editor.get());
    editor.reset();
}

TEST (Realtime, OutputIsFiniteBoundedAndFreeOfSubnormalsAtAnyRateBlockSizeAndSetting)
{
    juce::Random random (42);

    for (const double sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 17, 64, 512, 1000 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize));
            auto processor = test::makeProcessor();
            const auto automated = automatableParameters (*processor);
            for (auto* parameter : automated) // extremes and values between
                parameter->setValueNotifyingHost (random.nextBool() ? (float) random.nextInt (2) : random.nextFloat());
            processor->prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int rendered = 0; rendered < (int) (sampleRate * 0.25); rendered += blockSize)
            {
                midi.clear();
                addRandomMidi (midi, random, blockSize);
                automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat());
                processor->processBlock (buffer, midi);
                ASSERT_TRUE (everySampleIsSound (buffer, blockSize));
            }
        }
}

TEST (Realtime, ExtremeButLegalUseStaysFiniteBoundedAndFreeOfSubnormals)
{
    // Every common rate from 8 to 384 kHz; block sizes from 1 to 8192 changing every call; sixteen
    // voices at full level in "Additive" with drive 1 and +6 dB; every other parameter automated,
    // one every block, with random legal values; prepareToPlay again (at another rate) while notes
    // sound.
    const double rates[] = { 8000,  11025, 16000,  22050,  32000,  44100, 48000,
                             88200, 96000, 176400, 192000, 352800, 384000 };
    juce::Random random (8);
    constexpr int largestBlock = 8192;

    const test::Settings extreme { { "algo", 5 },      { "op1_level", 1 }, { "op2_level", 1 }, { "op3_level", 1 },
                                   { "op4_level", 1 }, { "drive", 1 },     { "volume", 6 } };
    auto processor = test::makeProcessor (extreme);
    std::vector<juce::RangedAudioParameter*> automated;
    for (auto* parameter : automatableParameters (*processor))
        if (std::none_of (extreme.begin(),
                          extreme.end(),
                          [&] (const auto& pinned) { return parameter->getParameterID() == pinned.first; }))
            automated.push_back (parameter);
    ASSERT_EQ (automated.size() + std::size (extreme), Params::table().size());
    juce::AudioBuffer<float> buffer (2, largestBlock);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);

    for (const double rate : rates)
    {
        SCOPED_TRACE (juce::String (rate) + " Hz");
        processor->prepareToPlay (rate, largestBlock);
        for (int note = 0; note < 16; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, 24 + 6 * note, 1.0f), 0);

        for (int rendered = 0; rendered < (int) (rate * 0.15);)
        {
            const int size = random.nextInt (4) == 0 ? 1 + random.nextInt (16) : 1 + random.nextInt (largestBlock);
            buffer.setSize (2, size, false, false, true);
            automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat());
            processor->processBlock (buffer, midi);
            midi.clear();
            ASSERT_TRUE (everySampleIsSound (buffer, size)) << "in the block from sample " << rendered;
            rendered += size;
        }
    }
}

TEST (Realtime, ALongReleaseIntoSilenceNeverProducesSubnormals)
{
    // An 8-second release from a quiet note all the way to nothing, and silence after it.
    auto processor = test::makeProcessor ({ { "op1_rel", 8 }, { "op2_rel", 8 }, { "op1_sus", 1 }, { "volume", -60 } });
    const auto out = test::render (
        *processor, { test::noteOn (0, 60, 0.01f), test::noteOff (4800, 60) }, (int) (test::kSampleRate * 8.5), 512);

    int subnormals = 0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < out.getNumSamples(); ++i)
            subnormals += std::fpclassify (out.getSample (c, i)) == FP_SUBNORMAL ? 1 : 0;
    EXPECT_EQ (subnormals, 0);
    EXPECT_GT (out.getMagnitude (0, (int) (test::kSampleRate * 8.0), 2400), 0.0f) << "still sounding near the end";
    EXPECT_EQ (out.getMagnitude (0, (int) (test::kSampleRate * 8.3), 9600), 0.0f) << "then silent";
}

TEST (Realtime, ProcessBlockFlushesWhatWouldTurnSubnormal)
{
    // Operator 4 falls silent (sustain 0 after a 1 ms decay) while feedback keeps halving its
    // memory towards 0: unflushed, the memory passes through some two dozen subnormal values,
    // each one costing many times a normal operation. processBlock must flush them to zero,
    // whatever the calling thread's floating-point mode.
    const test::Settings settings { { "feedback", 1 },    { "op4_level", 0.5 }, { "op4_atk", 0.001 },
                                    { "op4_dec", 0.001 }, { "op4_sus", 0 },     { "op1_sus", 1 } };
    const auto memoryTurnsSubnormal = [&] (auto&& renderOneSample)
    {
        for (int n = 0; n < 4000; ++n)
        {
            renderOneSample();
            if (std::fpclassify (renderOneSample.memory()) == FP_SUBNORMAL)
                return true;
        }
        return false;
    };

    juce::FloatVectorOperations::disableDenormalisedNumberSupport (false);

    // The premise: the same lane rendered by the engine without flushing does go subnormal.
    auto patchProcessor = test::makeProcessor (settings);
    std::vector<float> values;
    for (const auto& spec : Params::table())
        values.push_back (test::raw (*patchProcessor, spec.id.toRawUTF8()));

    struct EngineLane
    {
        engine::VoiceBank bank;
        float out = 0.0f;
        void operator()() { bank.renderLane (0, &out, 1); }
        float memory() const { return bank.feedbackMemory[0]; }
    } engineLane;
    engineLane.bank.prepare (0, test::kSampleRate);
    engineLane.bank.startNote (0, 60, 1.0f, 8192, Params::voiceSettings (values));
    ASSERT_TRUE (memoryTurnsSubnormal (engineLane)) << "the scenario does reach subnormal numbers";

    // The processor, one sample per block, its lanes' memories looked at after every block.
    struct ProcessorLane
    {
        explicit ProcessorLane (QuorProcessor& p) : processor (p) {}
        QuorProcessor& processor;
        juce::AudioBuffer<float> buffer { 2, 1 };
        juce::MidiBuffer midi;
        void operator()()
        {
            processor.processBlock (buffer, midi);
            midi.clear();
        }
        float memory() const
        {
            float smallest = 1.0f;
            for (const float m : processor.voiceState().feedbackMemory)
                if (m != 0.0f)
                    smallest = std::min (smallest, std::fabs (m));
            return smallest;
        }
    } processorLane (*patchProcessor);
    patchProcessor->prepareToPlay (test::kSampleRate, 1);
    processorLane.midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    EXPECT_FALSE (memoryTurnsSubnormal (processorLane));
    EXPECT_EQ (processorLane.memory(), 1.0f) << "every memory flushed to 0 in the end";
}
