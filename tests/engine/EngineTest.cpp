// The engine's own parts against their references: the envelopes against juce::ADSR, the
// vectorised renderer against the reference voice on every vector target, and the vector sine
// against the C library's.

#include "LongChecks.h"
#include "engine/Envelopes.h"
#include "engine/RenderPath.h"
#include "engine/VectorKernels.h"
#include "engine/VoiceBank.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <memory>
#include <random>

namespace
{
// A bitwise comparison: unlike ==, it tells +0 from −0 and counts identical NaNs as equal.
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof (float)) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof (double)) == 0;
}

// Returns the raw bits. For doubles of one sign, a larger magnitude has a larger bit pattern, so
// the difference of two patterns counts ulps.
std::uint64_t bitsOf (double x)
{
    std::uint64_t bits;
    std::memcpy (&bits, &x, sizeof bits);
    return bits;
}

// Times in seconds: one in five is zero, one in five is 0.1 ms, and three in five are uniform
// between 1 and 51 ms.
float randomTime (juce::Random& random)
{
    switch (random.nextInt (5))
    {
        case 0:
            return 0.0f; // no stage
        case 1:
            return 0.0001f;
        default:
            return 0.001f + random.nextFloat() * 0.05f;
    }
}

engine::EnvelopeSettings randomSettings (juce::Random& random)
{
    // One time in four the sustain is exactly 0 or 1, the edge values; otherwise it is uniform in
    // [0, 1).
    const float sustain = random.nextInt (4) == 0 ? (float) random.nextInt (2) : random.nextFloat();
    return { randomTime (random), randomTime (random), sustain, randomTime (random) };
}
} // namespace

TEST (EngineEnvelopes, EveryStepIsJuceAdsrsBitForBit)
{
    for (int seed = 1; seed <= 40; ++seed)
    {
        juce::Random random (seed);
        // Rates cycle by seed: seed % 3 of 0 gives 44.1 kHz, 1 gives 48 kHz and 2 gives 96 kHz.
        const double rate = seed % 3 == 0 ? 44100.0 : seed % 3 == 1 ? 48000.0 : 96000.0;

        juce::ADSR reference;
        engine::Envelopes<4> ours;
        // Only lane 2 of a four-lane bank is driven, against one juce::ADSR.
        constexpr int lane = 2;
        reference.setSampleRate (rate);
        ours.setSampleRate (lane, rate);

        for (int step = 0; step < 400; ++step)
        {
            // A draw of 0 sets new settings, 1 a note-on, 2 a note-off, 3 a reset one time in
            // four, and 4 or 5 compares up to 299 samples bit for bit.
            switch (random.nextInt (6))
            {
                case 0:
                {
                    const auto settings = randomSettings (random);
                    reference.setParameters ({ settings.attack, settings.decay, settings.sustain, settings.release });
                    ours.setParameters (lane, settings);
                    break;
                }
                case 1:
                    reference.noteOn();
                    ours.noteOn (lane);
                    break;
                case 2:
                    reference.noteOff();
                    ours.noteOff (lane);
                    break;
                case 3:
                    if (random.nextInt (4) == 0)
                    {
                        reference.reset();
                        ours.reset (lane);
                    }
                    break;
                default:
                    for (int n = random.nextInt (300); --n >= 0;)
                    {
                        const float expected = reference.getNextSample(), actual = ours.nextSample (lane);
                        ASSERT_TRUE (sameBits (actual, expected)) << "seed " << seed << ", step " << step << ": "
                                                                  << actual << " where juce::ADSR gives " << expected;
                    }
                    break;
            }
            // Activity must agree after every step, including steps that render nothing.
            ASSERT_EQ (ours.isActive (lane), reference.isActive()) << "seed " << seed << ", step " << step;
        }
    }
}

namespace
{
// Random settings within the parameters' ranges.
engine::VoiceSettings randomPatch (juce::Random& random)
{
    engine::VoiceSettings patch;
    for (size_t o = 0; o < engine::kNumOperators; ++o)
    {
        // Ratios run in steps of 0.01 from 0.25 to 16.0, since nextInt (1576) gives 0 to 1575.
        patch.ratio[o] = 0.25f + 0.01f * (float) random.nextInt (1576);
        // One level in five is exactly zero, a silent operator. Feedback and glide are also zero
        // one time in three and one in two.
        patch.level[o] = random.nextInt (5) == 0 ? 0.0f : random.nextFloat();
        patch.envelopes[o] = randomSettings (random);
    }
    patch.algorithm = random.nextInt (engine::kNumAlgorithms);
    patch.feedback = random.nextInt (3) == 0 ? 0.0f : random.nextFloat();
    patch.glide = random.nextInt (2) == 0 ? 0.0f : random.nextFloat();
    return patch;
}

// Compares, bitwise, every lane's current frequency and feedback memory and each operator's phase,
// envelope value and stage. A divergence is caught even where the output still agrees.
void expectSameState (const engine::VoiceBank& a, const engine::VoiceBank& b, const char* target, int round)
{
    for (size_t l = 0; l < engine::kLaneCount; ++l)
    {
        ASSERT_TRUE (sameBits (a.currentFrequency[l], b.currentFrequency[l]))
            << target << ", round " << round << ", lane " << l;
        ASSERT_TRUE (sameBits (a.feedbackMemory[l], b.feedbackMemory[l]))
            << target << ", round " << round << ", lane " << l;
        for (size_t op = 0; op < engine::kNumOperators; ++op)
        {
            ASSERT_TRUE (sameBits (a.phase[op][l], b.phase[op][l])) << target << ", lane " << l << ", op " << op;
            ASSERT_TRUE (sameBits (a.envelopes[op].value[l], b.envelopes[op].value[l])) << target << ", lane " << l;
            ASSERT_EQ (a.envelopes[op].state[l], b.envelopes[op].state[l]) << target << ", lane " << l;
        }
    }
}
} // namespace

namespace
{
// Random notes, releases, wheel, glide and settings on random sets of lanes; each round renders
// one chunk through renderLanes and, on a twin bank, lane by lane through renderLane, then
// compares every sample and every lane's state. With patchPerLane every lane plays a patch of
// its own (lanes of different algorithms render in one call); otherwise all share one, as in
// the plug-in.
void renderLanesAsTheReferenceDoes (bool patchPerLane)
{
    const juce::ScopedNoDenormals noDenormals; // as in processBlock
    // Each vector target is forced in turn. Each starts from seed 1234, and no draw depends on the
    // target, so every target meets the same events.
    for (const auto& target : engine::vectorTargets())
    {
        engine::forceVectorTarget (target.bits);
        juce::Random random (1234);
        engine::VoiceBank vectorBank, referenceBank;
        auto scratchMemory = std::make_unique<engine::KernelScratch>();
        auto& scratch = *scratchMemory;
        for (int l = 0; l < engine::kMaxVoices; ++l)
        {
            // Lanes run at different rates in one call: even lanes at 48 kHz, odd lanes at 44.1
            // kHz × (1 + l % 3). So lane 1 runs at 88.2 kHz, lane 3 at 44.1 kHz and lane 5 at
            // 132.3 kHz.
            const double rate = l % 2 == 0 ? 48000.0 : 44100.0 * (1 + l % 3);
            vectorBank.prepare (l, rate);
            referenceBank.prepare (l, rate);
        }

        for (int round = 0; round < 300; ++round)
        {
            const auto shared = randomPatch (random);
            const auto patchFor = [&] { return patchPerLane ? randomPatch (random) : shared; };
            // Zero to three events fall on random lanes, each applied identically to both banks.
            // One in four is a note start, one in four a stop with random tail-off, and two in
            // four a wheel move.
            for (int changes = random.nextInt (4); --changes >= 0;)
            {
                const int lane = random.nextInt (engine::kMaxVoices);
                switch (random.nextInt (4))
                {
                    case 0:
                    {
                        const int note = random.nextInt (128), wheel = random.nextInt (16384);
                        const float velocity = random.nextFloat();
                        const auto patch = patchFor();
                        vectorBank.startNote (lane, note, velocity, wheel, patch);
                        referenceBank.startNote (lane, note, velocity, wheel, patch);
                        break;
                    }
                    case 1:
                    {
                        const bool tail = random.nextBool();
                        vectorBank.stopNote (lane, tail);
                        referenceBank.stopNote (lane, tail);
                        break;
                    }
                    default:
                    {
                        const int wheel = random.nextInt (16384);
                        vectorBank.pitchWheelMoved (lane, wheel);
                        referenceBank.pitchWheelMoved (lane, wheel);
                        break;
                    }
                }
            }

            std::array<int, engine::kMaxVoices> lanes {};
            engine::LaneSet set = 0;
            int count = 0;
            for (int l = 0; l < engine::kMaxVoices; ++l)
            {
                // A patch is drawn for every lane, rendered or not. Two lanes in three are
                // rendered, unless all carriers of that patch's algorithm are idle on the lane. A
                // rendered lane gets the patch on both banks and is listed both in lanes and in
                // the bit mask set.
                const auto patch = patchFor();
                if (random.nextInt (3) != 0 && ! referenceBank.carriersIdle (l, patch.algorithm))
                {
                    vectorBank.applySettings (l, patch);
                    referenceBank.applySettings (l, patch);
                    lanes[(size_t) count++] = l;
                    set |= engine::LaneSet { 1 } << l;
                }
            }

            // Chunk lengths run from 1 to kKernelChunk samples, so partial chunks are covered.
            const int numSamples = 1 + random.nextInt (engine::kKernelChunk);
            float referenceOut[engine::kKernelChunk];
            // renderLanes returns the bits of the target that ran; if they were not the forced
            // target's, the comparison would be testing another path.
            const auto rendered = engine::renderLanes (vectorBank, set, numSamples, scratch);
            ASSERT_EQ (rendered, target.bits) << "the forced target rendered";

            // Each listed lane, rendered alone on the twin bank, must match that lane's column of
            // scratch.voice bit for bit.
            for (int i = 0; i < count; ++i)
            {
                const auto lane = (size_t) lanes[(size_t) i];
                referenceBank.renderLane ((int) lane, referenceOut, numSamples);
                for (int n = 0; n < numSamples; ++n)
                    ASSERT_TRUE (sameBits (scratch.voice[n][lane], referenceOut[n]))
                        << target.name << ", round " << round << ", lane " << lane << ", sample " << n << ": "
                        << scratch.voice[n][lane] << " where the reference gives " << referenceOut[n];
            }
            // States are compared after every chunk, so a difference that has not yet reached the
            // output still fails here.
            expectSameState (vectorBank, referenceBank, target.name, round);

            // The lanes added into a buffer in a random order, one after another in every sample.
            std::shuffle (lanes.begin(), lanes.begin() + count, std::mt19937 ((unsigned) round));
            float expectedSums[engine::kKernelChunk], sums[engine::kKernelChunk];
            for (int n = 0; n < numSamples; ++n)
            {
                // Each sum starts from a random offset in [−0.5, 0.5), and the expected sums add
                // the lanes after it in the shuffled order. Float addition is not associative, so
                // a bitwise match needs addLanes to add in exactly that order.
                sums[n] = expectedSums[n] = random.nextFloat() - 0.5f;
                for (int i = 0; i < count; ++i)
                    expectedSums[n] += scratch.voice[n][lanes[(size_t) i]];
            }
            engine::addLanes (scratch, lanes.data(), count, sums, numSamples);
            for (int n = 0; n < numSamples; ++n)
                ASSERT_TRUE (sameBits (sums[n], expectedSums[n]))
                    << target.name << ", round " << round << ", sample " << n;
        }
    }
    engine::forceVectorTarget (0);
}
} // namespace

TEST (EngineVectorRenderer, EveryTargetRendersEveryLaneAsTheReferenceVoiceDoes)
{
    renderLanesAsTheReferenceDoes (false);
}

TEST (EngineVectorRenderer, EveryLaneWithAPatchOfItsOwnRendersAsThatPatchAloneDoes)
{
    renderLanesAsTheReferenceDoes (true);
}

TEST (EngineVectorSine, StaysWellInsideTheMarginTheRendererTrusts)
{
    // The renderer takes the vector sine's float only where every double within
    // kSinRoundingMargin ulps of it rounds to one float; that is sound while the vector sine
    // stays that close to the C library's. Distances are counted on the bits, which order doubles
    // of one sign across binades too. A bounded run; the check made over 10^8 arguments when the
    // sine was chosen (QUOR_LONG_CHECKS=48: 5 × 10^7 per target) found at most 4 ulps.
    constexpr std::size_t count = 1 << 20;
    std::vector<double> x (count), y (count);
    juce::Random random (99);
    // The engine's range, one cycle, near the zeros of the sine, near 0.
    const std::function<double()> kinds[] = {
        [&] { return (random.nextDouble() * 2.0 - 1.0) * 60.0; },
        [&] { return (random.nextDouble() * 2.0 - 1.0) * 6.3; },
        [&] { return random.nextInt (40) * 3.141592653589793 + (random.nextDouble() - 0.5) * 1.0e-6; },
        [&] { return (random.nextDouble() - 0.5) * 1.0e-3; },
    };
    // The arguments cycle through the four kinds by index.
    for (std::size_t i = 0; i < count; ++i)
        x[i] = kinds[i % 4]();

    for (const auto& target : engine::vectorTargets())
    {
        engine::forceVectorTarget (target.bits);
        std::uint64_t worstUlps = 0;
        std::size_t floatMismatches = 0;
        // longCheckScale() sets the number of passes; the first pass uses the arguments drawn
        // above, and each later pass draws fresh ones.
        for (int pass = 0; pass < longCheckScale(); ++pass)
        {
            if (pass > 0)
                for (std::size_t i = 0; i < count; ++i)
                    x[i] = kinds[i % 4]();
            engine::vectorSine (x.data(), y.data(), count);
            for (std::size_t i = 0; i < count; ++i)
            {
                const double expected = std::sin (x[i]);
                if (std::fabs (expected) < 1.0e-30) // left to std::sin
                    continue;
                // Signs must agree outright; the magnitudes are then compared as bit patterns,
                // whose difference is the distance in ulps.
                ASSERT_EQ (std::signbit (y[i]), std::signbit (expected)) << target.name << ", sin (" << x[i] << ")";
                const auto a = bitsOf (std::fabs (y[i])), b = bitsOf (std::fabs (expected));
                worstUlps = std::max (worstUlps, a > b ? a - b : b - a);
                // Float disagreements are only counted and recorded as properties, never failed
                // on.
                floatMismatches += (float) y[i] != (float) expected ? 1u : 0u;
            }
        }

        // The bound applies to the worst distance over all passes for the target: a quarter of
        // kSinRoundingMargin.
        EXPECT_LE (worstUlps, engine::exactness::kSinRoundingMargin / 4) << target.name << ": a quarter of the margin";
        RecordProperty (std::string ("float_mismatches_") + target.name, (int) floatMismatches);
        RecordProperty (std::string ("worst_ulps_") + target.name, (int) worstUlps);
    }
    engine::forceVectorTarget (0);
}
