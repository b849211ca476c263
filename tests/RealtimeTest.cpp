// The render loop under host-like abuse: no allocation, finite output, no subnormals.

#include "support/AllocationCounter.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <cmath>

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

TEST (Realtime, ProcessBlockAllocatesNothing)
{
    {
        const test::ScopedAllocationCount probe;
        auto allocated = std::make_unique<int> (1);
        ASSERT_EQ (probe.count(), 1) << "the counter must see allocations for this test to mean anything";
    }

    constexpr int blockSize = 256;
    auto processor = test::makeProcessor ({ { "feedback", 0.5 }, { "glide", 0.3 } });
    processor->prepareToPlay (test::kSampleRate, blockSize);

    juce::AudioBuffer<float> buffer (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (4096);
    juce::Random random (11);

    long allocations = 0;
    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        addRandomMidi (midi, random, blockSize);
        if (block % 7 == 0) // automation arrives from the host between blocks
            processor->getParameters()[random.nextInt (29)]->setValueNotifyingHost (random.nextFloat());

        const test::ScopedAllocationCount count;
        processor->processBlock (buffer, midi);
        allocations += count.count();
    }

    EXPECT_EQ (allocations, 0);
}

TEST (Realtime, OutputIsFiniteBoundedAndFreeOfSubnormalsAtAnyRateBlockSizeAndSetting)
{
    // The shaper's output is at most (1 + tanh 0.3) / tanh 1 at drive 0, times +6 dB.
    const float bound = (1.0f + std::tanh (0.3f)) / std::tanh (1.0f) * juce::Decibels::decibelsToGain (6.0f);
    juce::Random random (42);

    for (const double sampleRate : { 22050.0, 44100.0, 96000.0, 192000.0 })
        for (const int blockSize : { 1, 17, 64, 512, 1000 })
        {
            SCOPED_TRACE (juce::String (sampleRate) + " Hz, block " + juce::String (blockSize));
            auto processor = test::makeProcessor();
            for (auto* parameter : processor->getParameters()) // extremes and values between
                parameter->setValueNotifyingHost (random.nextBool() ? (float) random.nextInt (2) : random.nextFloat());
            processor->prepareToPlay (sampleRate, blockSize);

            juce::AudioBuffer<float> buffer (2, blockSize);
            juce::MidiBuffer midi;
            for (int rendered = 0; rendered < (int) (sampleRate * 0.25); rendered += blockSize)
            {
                midi.clear();
                addRandomMidi (midi, random, blockSize);
                processor->getParameters()[random.nextInt (29)]->setValueNotifyingHost (random.nextFloat());
                processor->processBlock (buffer, midi);

                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < blockSize; ++i)
                    {
                        const float x = buffer.getSample (c, i);
                        ASSERT_TRUE (std::isfinite (x));
                        ASSERT_LE (std::fabs (x), bound);
                        ASSERT_NE (std::fpclassify (x), FP_SUBNORMAL);
                    }
            }
        }
}
