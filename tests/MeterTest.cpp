/*
 * Tests the level meter's static helpers for scale mapping, falloff and colour choice. It then
 * tests a live meter that polls an array of atomic levels on its own timer and paints into
 * snapshots. The live meter reads only the slot given by its mode, and these tests rely on pumping
 * the message loop long enough for its timer to tick.
 */
#include "support/ImageChecks.h"
#include "support/MessageThread.h"
#include "ui/MeterComponent.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <cmath>

using oxa::ui::MeterComponent;

// Modes 1 and 0 fit a 60 dB scale clamped to 0..1. 0.1 is -20 dB, giving 1 - 20/60 = 0.6667, and
// 0.5 is about -6.02 dB, giving 0.8997. Mode 2 is linear up to 18, so 9 maps to 0.5.
TEST (Meter, MapsLevelsOntoItsScale)
{
    const struct
    {
        float value;
        int mode;
        float display;
    } cases[] = {
        { 0.0f, 1, 0.0f }, { -0.5f, 1, 0.0f }, { 0.0001f, 1, 0.0f }, { 0.001f, 1, 0.0f },
        { 1.0f, 1, 1.0f }, { 2.0f, 1, 1.0f },  { 0.1f, 1, 0.6667f }, { 0.5f, 0, 0.8997f },
        { 9.0f, 2, 0.5f }, { 18.0f, 2, 1.0f }, { 40.0f, 2, 1.0f },   { -3.0f, 2, 0.0f },
    };

    for (const auto& c : cases)
        EXPECT_NEAR (MeterComponent::displayTarget (c.value, c.mode), c.display, 1.0e-4f)
            << c.value << " mode " << c.mode;
}

// A higher target is taken at once. Toward 0, each step keeps four fifths of the level, so 1 falls
// to 0.8, 0.64, 0.512 and 0.4096.
TEST (Meter, RisesAtOnceAndFallsByAFifthOfTheGapPerTick)
{
    EXPECT_EQ (MeterComponent::nextLevel (0.2f, 0.9f), 0.9f);

    float level = 1.0f;
    for (const float expected : { 0.8f, 0.64f, 0.512f, 0.4096f })
    {
        level = MeterComponent::nextLevel (level, 0.0f);
        EXPECT_NEAR (level, expected, 1.0e-6f);
    }
}

// 0.92 itself stays accent, while the next float above it turns danger. The colour also depends on
// the mode, as the mode 0 and mode 2 cases show.
TEST (Meter, TurnsRedOnlyStrictlyAboveNinetyTwoPercent)
{
    const auto& theme = oxa::ui::mutableTheme();
    EXPECT_EQ (MeterComponent::barColour (0.92f, 1), theme.accent);
    EXPECT_EQ (MeterComponent::barColour (std::nextafter (0.92f, 1.0f), 1), theme.danger);
    EXPECT_EQ (MeterComponent::barColour (0.5f, 0), theme.secondary);
    EXPECT_EQ (MeterComponent::barColour (0.95f, 0), theme.danger);
    EXPECT_EQ (MeterComponent::barColour (1.0f, 2), theme.accentDim);
}

// The meter is built for mode 1, so it reads slot 1 only.
TEST (Meter, FollowsTheSlotItShowsOnItsOwnTimer)
{
    std::array<std::atomic<float>, 3> levels {};
    MeterComponent meter (levels.data(), 1, "OUT");
    levels[0] = 1.0f; // other slots are not shown in mode 1
    levels[2] = 18.0f;
    test::pumpMessages (120);
    EXPECT_EQ (meter.getLevel(), 0.0f);

    levels[1] = 1.0f;
    test::pumpMessages (120);
    EXPECT_EQ (meter.getLevel(), 1.0f);

    levels[1] = 0.0f;
    test::pumpMessages (120);
    // After n falling ticks the level is 0.8 to the power n, so this recovers n. It must be a
    // whole number of at least about one.
    const float ticks = std::log (meter.getLevel()) / std::log (0.8f);
    EXPECT_GE (ticks, 0.9f) << "it has fallen";
    EXPECT_NEAR (ticks, std::round (ticks), 1.0e-3f) << "by a fifth of the gap per tick";
}

TEST (Meter, PaintsCaptionWellAndBar)
{
    const auto& theme = oxa::ui::mutableTheme();
    std::array<std::atomic<float>, 3> levels {};
    levels[1] = 1.0f;
    MeterComponent meter (levels.data(), 1, "OUT");
    meter.setSize (62, 44);

    const auto quiet = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_GT (test::countPixels (quiet, theme.track), 200) << "an empty well";
    EXPECT_EQ (test::countPixels (quiet, theme.danger), 0);

    // Long enough for the meter to reach 1, which is above 0.92 and so drawn in danger.
    test::pumpMessages (80);
    const auto loud = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_GT (test::countPixels (loud, theme.danger), 200) << "a full, red bar";

    int captionPixels = 0;
    // Rows 29 to 43 are the strip the caption occupies at this size.
    for (int y = 29; y < 44; ++y)
        for (int x = 0; x < 62; ++x)
            captionPixels += loud.getPixelAt (x, y).getAlpha() > 0 ? 1 : 0;
    EXPECT_GT (captionPixels, 10) << "the caption is drawn as text";

    // At 12 pixels high there is room for the caption only: neither well nor bar is drawn.
    meter.setSize (62, 12);
    const auto tiny = meter.createComponentSnapshot (meter.getLocalBounds());
    EXPECT_EQ (test::countPixels (tiny, theme.track) + test::countPixels (tiny, theme.danger), 0) << "all caption";
}
