// The vector drive shaper against the reference, sample after sample, on every vector target:
// the same floats (bits) and the same memory after every run.

#include "engine/VectorShaper.h"
#include "LongChecks.h"
#include "engine/DriveShaper.h"
#include "engine/VectorKernels.h"

#include <juce_audio_basics/juce_audio_basics.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <sstream>
#include <vector>

namespace
{
bool sameBits (float a, float b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

bool sameBits (double a, double b)
{
    return std::memcmp (&a, &b, sizeof a) == 0;
}

// Kinds of signal a channel carries: each fills a run of samples, given the run's position.
using Signal = std::function<float (juce::Random&, int)>;

std::vector<std::pair<const char*, Signal>> signals()
{
    return {
        { "tone", [] (juce::Random&, int i) { return 0.6f * std::sin (0.05f * (float) i); } },
        { "low tone", [] (juce::Random&, int i) { return 0.8f * std::sin (0.0004f * (float) i); } },
        { "loud chord",
          [] (juce::Random&, int i)
          { return 9.0f * std::sin (0.031f * (float) i) + 6.0f * std::sin (0.047f * (float) i); } },
        { "noise", [] (juce::Random& r, int) { return r.nextFloat() * 2.0f - 1.0f; } },
        { "silence", [] (juce::Random&, int) { return 0.0f; } },
        { "negative zeros", [] (juce::Random&, int) { return -0.0f; } },
        { "tiny steps", [] (juce::Random& r, int i) { return 0.25f + 1.0e-7f * (float) (i % 7) * r.nextFloat(); } },
        { "held level", [] (juce::Random&, int) { return 0.37f; } },
        { "fading tail",
          [] (juce::Random&, int i) { return 1.0e-3f * std::exp (-0.02f * (float) i) * std::sin (0.2f * (float) i); } },
        { "extremes",
          [] (juce::Random& r, int)
          {
              const float v[] = { 1.0e4f, -3.0e3f, 1.0e30f, -1.0e30f, 40.0f, 0.0f };
              return v[r.nextInt (6)];
          } },
        { "not finite",
          [] (juce::Random& r, int)
          {
              const float v[] = { std::numeric_limits<float>::infinity(),
                                  -std::numeric_limits<float>::infinity(),
                                  std::numeric_limits<float>::quiet_NaN(),
                                  0.5f };
              return v[r.nextInt (4)];
          } },
        { "subnormal",
          [] (juce::Random& r, int) { return std::numeric_limits<float>::denorm_min() * (float) r.nextInt (1000); } },
    };
}
} // namespace

TEST (VectorShaper, EveryTargetShapesAsTheReferenceDoesSampleAfterSample)
{
    const juce::ScopedNoDenormals noDenormals; // as in processBlock
    for (const auto& target : engine::vectorTargets())
    {
        engine::forceVectorTarget (target.bits);
        juce::Random random (77);
        double vectorInput = 0.0, vectorIntegral = 0.0;
        DriveShaper::resetToSilence (vectorInput, vectorIntegral);
        double referenceInput = vectorInput, referenceIntegral = vectorIntegral;

        const auto kinds = signals();
        int position = 0;
        for (int run = 0; run < 600 * longCheckScale(); ++run)
        {
            const auto& [name, signal] = kinds[(size_t) random.nextInt ((int) kinds.size())];
            const int length = 1 + random.nextInt (random.nextBool() ? 700 : 9);

            // A held drive, or a ramp as the smoother makes one.
            const float from = 1.0f + 23.0f * random.nextFloat(),
                        to = random.nextBool() ? from : 1.0f + 23.0f * random.nextFloat();
            std::vector<float> in ((size_t) length), gains ((size_t) length), normalisers ((size_t) length);
            for (int i = 0; i < length; ++i)
            {
                in[(size_t) i] = signal (random, position + i);
                gains[(size_t) i] = from + (to - from) * (float) i / (float) length;
                normalisers[(size_t) i] = DriveShaper::normaliserFor (gains[(size_t) i]);
            }
            position += length;

            // Sometimes a memory that is not the ln(cosh) of its argument: repeats of that argument
            // must carry it as the reference does.
            if (random.nextInt (20) == 0)
            {
                referenceInput = vectorInput = (double) in[0] * (double) gains[0] + (double) DriveShaper::kBias;
                referenceIntegral = vectorIntegral = random.nextDouble();
            }

            std::vector<float> expected = in, actual = in;
            for (int i = 0; i < length; ++i)
                expected[(size_t) i] = DriveShaper::shape (
                    in[(size_t) i], gains[(size_t) i], normalisers[(size_t) i], referenceInput, referenceIntegral);
            const auto shapedBy = engine::shapeSamples (
                actual.data(), gains.data(), normalisers.data(), length, vectorInput, vectorIntegral);
            ASSERT_EQ (shapedBy, target.bits);

            for (int i = 0; i < length; ++i)
                ASSERT_TRUE (sameBits (actual[(size_t) i], expected[(size_t) i]))
                    << target.name << ", run " << run << " (" << name << "), sample " << i << ": " << actual[(size_t) i]
                    << " where the reference gives " << expected[(size_t) i];
            ASSERT_TRUE (sameBits (vectorInput, referenceInput)) << target.name << ", run " << run;
            ASSERT_TRUE (sameBits (vectorIntegral, referenceIntegral)) << target.name << ", run " << run;

            // A channel gone to NaN stays there in both; start the next run from silence.
            if (! std::isfinite (referenceIntegral) || ! std::isfinite (referenceInput))
            {
                DriveShaper::resetToSilence (vectorInput, vectorIntegral);
                DriveShaper::resetToSilence (referenceInput, referenceIntegral);
            }
        }
    }
    engine::forceVectorTarget (0);
}

TEST (VectorShaper, LogCoshStaysWellInsideTheBoundTheShaperAllows)
{
    // Over the arguments the shaper meets (a sum of voices times a gain of up to 24, plus the
    // bias) and far beyond: an eighth of the bound. The check made when the bound was chosen
    // (QUOR_LONG_CHECKS=128, 3.4 × 10^7 arguments per target) found 2^-51.4 at worst.
    constexpr int count = 1 << 18;
    std::vector<double> x (count), y (count);
    juce::Random random (5);
    // Arguments at every scale from 1e-4 to 1000 (beyond the direct range of cosh), half of
    // them about the bias.
    const auto argument = [&] (int i)
    {
        const double scale = std::pow (10.0, random.nextInt (8) - 4);
        return (random.nextDouble() * 2.0 - 1.0) * scale + (i % 2 == 0 ? 0.3 : 0.0);
    };
    for (int i = 0; i < count; ++i)
        x[(size_t) i] = argument (i);
    x[0] = 0.0;
    x[1] = 0.3;
    x[2] = 710.0;
    x[3] = -2000.0;

    for (const auto& target : engine::vectorTargets())
    {
        engine::forceVectorTarget (target.bits);
        double worst = 0.0;
        for (int pass = 0; pass < longCheckScale(); ++pass)
        {
            if (pass > 0)
                for (int i = 0; i < count; ++i)
                    x[(size_t) i] = argument (i);
            engine::vectorLogCosh (x.data(), y.data(), count);
            for (int i = 0; i < count; ++i)
            {
                const double reference = DriveShaper::logCosh (x[(size_t) i]);
                worst = std::max (worst, std::fabs (y[(size_t) i] - reference) / (1.0 + std::fabs (y[(size_t) i])));
            }
        }
        EXPECT_LE (worst, engine::exactness::kLogCoshError / 8.0) << target.name;
        std::ostringstream text;
        text << std::scientific << worst;
        RecordProperty (std::string ("worst_relative_") + target.name, text.str());
    }
    engine::forceVectorTarget (0);
}
