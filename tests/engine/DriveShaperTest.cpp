/*
 * Tests DriveShaper's static pieces: logCosh, the per-sample shape, normaliserFor and
 * resetToSilence. shape takes the previous sample's memory (lastInput, lastIntegral) by reference
 * and updates it, so a caller keeps one pair per signal and passes in the normaliser it computed
 * once for the gain. Its output is tanh of input × gain + kBias, minus the bias's tanh, times the
 * normaliser. The tanh is taken either as a difference quotient of logCosh between the last and
 * current argument, or at their midpoint when the step is under 1e-6.
 */
#include "engine/DriveShaper.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
// Runs a constant input through the shaper until its memory has settled.
float settled (float input, float gain)
{
    // With a constant input the second call already sees a zero step and returns the midpoint
    // form, the tanh of the argument; four calls leave a margin.
    double lastInput = 0.0, lastIntegral = 0.0;
    const float normaliser = DriveShaper::normaliserFor (gain);
    float out = 0.0f;
    for (int i = 0; i < 4; ++i)
        out = DriveShaper::shape (input, gain, normaliser, lastInput, lastIntegral);
    return out;
}
} // namespace

TEST (DriveShaper, LogCoshIsFiniteAndAccurateEverywhere)
{
    const double xs[] = { 0.0, 1.0e-9, 0.3, -2.5, 20.0, 699.0, 700.0, 700.5, -705.0, 710.5, 750.0, -1.0e6, 1.0e300 };

    for (const double x : xs)
    {
        const double a = std::fabs (x);
        // log cosh a is written as a + log1p(e^−2a) − log 2, which stays finite where cosh itself
        // overflows, as at 750 or 1e300.
        const double reference = a + std::log1p (std::exp (-2.0 * a)) - std::log (2.0);
        const double value = DriveShaper::logCosh (x);
        ASSERT_TRUE (std::isfinite (value)) << x;
        EXPECT_NEAR (value, reference, 1.0e-12 * std::max (1.0, a)) << x;
    }

    EXPECT_EQ (DriveShaper::logCosh (0.0), 0.0);
}

TEST (DriveShaper, SilenceIsExactlyZeroFromTheMemorySilenceLeaves)
{
    const float gains[] = { 1.0f, 3.3f, 24.0f };

    for (const float gain : gains)
    {
        const float normaliser = DriveShaper::normaliserFor (gain);

        double lastInput = 0.0, lastIntegral = 0.0;
        // The memory is left at the bias, as if the previous sample had been silent.
        DriveShaper::resetToSilence (lastInput, lastIntegral);
        EXPECT_EQ (lastInput, (double) DriveShaper::kBias);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (DriveShaper::shape (0.0f, gain, normaliser, lastInput, lastIntegral), 0.0f) << "gain " << gain;

        // From any other memory (here zeroed) only the first silent sample carries the step.
        lastInput = lastIntegral = 0.0;
        const double b = DriveShaper::kBias;
        const float first = DriveShaper::shape (0.0f, gain, normaliser, lastInput, lastIntegral);
        // The first step from zeroed memory is the quotient (logCosh(b) − 0) / (b − 0) − tanh(b);
        // after it the memory sits at the bias.
        EXPECT_EQ (first, (float) (std::log (std::cosh (b)) / b - std::tanh (b)) * normaliser);
        for (int i = 0; i < 64; ++i)
            ASSERT_EQ (DriveShaper::shape (0.0f, gain, normaliser, lastInput, lastIntegral), 0.0f) << "gain " << gain;
    }
}

TEST (DriveShaper, IsAsymmetricAroundTheBias)
{
    // Gain is 1 + 23 × drive, so drive 0.1 gives 3.3, and inputs of ±1 come out unequal in size:
    // 0.709 and −1.290.
    const float gain = 1.0f + 23.0f * 0.1f; // drive 0.1

    EXPECT_NEAR (settled (1.0f, gain), 0.709f, 2.0e-3f);
    EXPECT_NEAR (settled (-1.0f, gain), -1.290f, 2.0e-3f);
    // 0.2913 stands for the bias's tanh here, so 1 − 0.2913² is the slope of tanh there.
    EXPECT_NEAR (settled (0.05f, 1.0f), 0.05f * (1.0f - 0.2913f * 0.2913f) / std::tanh (1.0f), 2.0e-3f)
        << "small signals pass with the slope of tanh at the bias";
}

TEST (DriveShaper, StaysFiniteAndBoundedForExtremeSums)
{
    const float gain = 24.0f;
    const float normaliser = DriveShaper::normaliserFor (gain);
    double lastInput = 0.0, lastIntegral = 0.0;
    // tanh stays within ±1, so after the bias's tanh is subtracted the magnitude is at most 1 +
    // 0.2913, times the normaliser, plus a small allowance.
    const float bound = (1.0f + 0.2913f) * normaliser + 1.0e-3f;

    const float inputs[] = { 16.0f, 30.0f, -30.0f, 1.0e4f, -1.0e4f, 29.5f, -29.6f, 1.0e30f, -1.0e30f, 0.0f, 30.0f };
    for (const float input : inputs)
    {
        const float out = DriveShaper::shape (input, gain, normaliser, lastInput, lastIntegral);
        ASSERT_TRUE (std::isfinite (out)) << input;
        EXPECT_LE (std::fabs (out), bound) << input;
    }
}

TEST (DriveShaper, StepsNarrowerThanOneMillionthTakeTheMidpointAndWiderOnesTheDifferenceQuotient)
{
    // Just either side of the switch-over, next to the bias (where the output is small and its
    // float fine-grained), each formula gives its own float: the output shows which one ran.
    const float gain = 1.0f;
    const float normaliser = DriveShaper::normaliserFor (gain);
    const double lastInput = (double) DriveShaper::kBias;
    const double lastIntegral = DriveShaper::logCosh (lastInput);

    const auto midpoint = [&] (double x)
    { return (float) (std::tanh ((lastInput + x) * 0.5) - DriveShaper::biasTanh()) * normaliser; };
    const auto quotient = [&] (double x)
    {
        return (float) ((DriveShaper::logCosh (x) - lastIntegral) / (x - lastInput) - DriveShaper::biasTanh())
               * normaliser;
    };

    // With gain 1, the step from the bias is the input itself up to float rounding, so 0.9e-6
    // falls below the 1e-6 switch-over and 1.1e-6 above it.
    for (const double step : { 0.9e-6, 1.1e-6 })
    {
        const auto input = (float) step;
        const double x = (double) input * gain + (double) DriveShaper::kBias;
        ASSERT_NE (midpoint (x), quotient (x)) << "the two formulas must be told apart here";

        double memoryInput = lastInput, memoryIntegral = lastIntegral;
        const float out = DriveShaper::shape (input, gain, normaliser, memoryInput, memoryIntegral);
        const bool narrow = std::fabs (x - lastInput) < 1.0e-6;
        EXPECT_EQ (narrow, step < 1.0e-6);
        EXPECT_EQ (out, narrow ? midpoint (x) : quotient (x)) << "step " << step;
    }
}
