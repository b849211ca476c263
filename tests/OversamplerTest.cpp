// The decimator of the oversampled mode against JUCE's Oversampling, the class it re-implements
// for speed: the same stages, the same samples, bit for bit, whatever the blocks.

#include "oversampling/Oversampler.h"

#include <juce_dsp/juce_dsp.h>

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

namespace
{
// JUCE's Oversampling with the decimator's stages (the same filters up and down, as JUCE's stage
// takes a design for each way).
std::unique_ptr<juce::dsp::Oversampling<float>> reference (int factor, int maxBlock)
{
    auto made = std::make_unique<juce::dsp::Oversampling<float>> (1);
    made->clearOversamplingStages();
    for (const auto& design : oversampling::stagesFor (factor))
        made->addOversamplingStage (juce::dsp::Oversampling<float>::filterHalfBandFIREquiripple,
                                    design.transitionWidth,
                                    design.stopbandDb,
                                    design.transitionWidth,
                                    design.stopbandDb);
    made->initProcessing ((size_t) maxBlock);
    return made;
}
} // namespace

TEST (Oversampler, DecimatesAsJucesOversamplingDoesBitForBit)
{
    constexpr int kMaxBlock = 512;
    juce::Random random (17);

    for (const int factor : { 2, 4, 8 })
    {
        SCOPED_TRACE (juce::String (factor) + "x");
        auto juceDecimator = reference (factor, kMaxBlock);
        oversampling::Oversampler ours;
        ours.prepare (factor, kMaxBlock);
        EXPECT_EQ (ours.latency(), (int) std::lround (juceDecimator->getLatencyInSamples() / 2.0f))
            << "half of JUCE's up-and-down delay";

        juce::AudioBuffer<float> silence (1, kMaxBlock);
        silence.clear();
        std::vector<float> expected (kMaxBlock), got (kMaxBlock);
        int compared = 0;
        for (int block = 0; block < 120; ++block)
        {
            // Blocks of every kind of length; a loud, wide-band signal with runs of exact zeros
            // and of negative zeros (the sums must treat -0 as JUCE's do).
            const int length = block % 7 == 0 ? kMaxBlock : 1 + random.nextInt (kMaxBlock);
            juce::dsp::AudioBlock<float> input (silence.getArrayOfWritePointers(), 1, (size_t) length);
            auto juceVoices = juceDecimator->processSamplesUp (input);
            std::vector<float> voices ((size_t) (length * factor));
            for (int i = 0; i < length * factor; ++i)
            {
                const float x = block % 11 == 5 ? (i % 2 == 0 ? -0.0f : 0.0f) : random.nextFloat() * 4.0f - 2.0f;
                juceVoices.setSample (0, i, x);
                voices[(size_t) i] = x;
            }

            float* out[] = { expected.data() };
            juce::dsp::AudioBlock<float> output (out, 1, (size_t) length);
            juceDecimator->processSamplesDown (output);
            ours.decimate (voices.data(), got.data(), length);

            for (int i = 0; i < length; ++i, ++compared)
                ASSERT_EQ (std::memcmp (&expected[(size_t) i], &got[(size_t) i], sizeof (float)), 0)
                    << "block " << block << ", sample " << i << ": " << got[(size_t) i] << ", JUCE "
                    << expected[(size_t) i];
        }
        EXPECT_GT (compared, 20000);

        // After a reset, as from the start.
        juceDecimator->reset();
        ours.reset();
        auto juceVoices = juceDecimator->processSamplesUp (
            juce::dsp::AudioBlock<float> (silence.getArrayOfWritePointers(), 1, (size_t) kMaxBlock));
        std::vector<float> voices ((size_t) (kMaxBlock * factor));
        for (int i = 0; i < kMaxBlock * factor; ++i)
            juceVoices.setSample (0, i, voices[(size_t) i] = std::sin (0.37f * (float) i));
        float* out[] = { expected.data() };
        juce::dsp::AudioBlock<float> output (out, 1, (size_t) kMaxBlock);
        juceDecimator->processSamplesDown (output);
        ours.decimate (voices.data(), got.data(), kMaxBlock);
        EXPECT_EQ (std::memcmp (expected.data(), got.data(), sizeof (float) * kMaxBlock), 0);
    }
}
