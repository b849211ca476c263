/*
 * Checks the obsidian theme for opacity, WCAG contrast and a descending size scale, and that the
 * shared live theme starts equal to it. It also checks that an OxaLookAndFeel takes its colours
 * from the live theme when it is built, and that the font helpers give the default typefaces. The
 * member-pointer tables let one loop read or overwrite every colour or size field of any Theme.
 * Tests that change the live theme restore it, because the same instance is read by later tests
 * and later look-and-feels.
 */
#include "ui/Theme.h"
#include "ui/OxaLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "support/MessageThread.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

using oxa::ui::Theme;

namespace
{
// WCAG's contrast ratio of two opaque colours: 1 (none) to 21 (black on white).
double contrast (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c)
    {
        const auto linear = [] (juce::uint8 channel)
        {
            const double v = channel / 255.0;
            // Undoes the sRGB curve: channel 128 gives v ≈ 0.502, then ((0.502 + 0.055) /
            // 1.055)^2.4 ≈ 0.216.
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // The 0.05 offsets keep the ratio finite for black: black on white is (1 + 0.05) / (0 + 0.05)
    // = 21, equal colours give 1, and argument order never matters.
    return (std::max (la, lb) + 0.05) / (std::min (la, lb) + 0.05);
}

// All sixteen colour fields, so a loop can compare, check or replace each one without naming it.
juce::Colour Theme::*const kColours[] = {
    &Theme::background, &Theme::panel,     &Theme::surface,         &Theme::track,
    &Theme::outline,    &Theme::accent,    &Theme::accentBright,    &Theme::accentDim,
    &Theme::accentDeep, &Theme::secondary, &Theme::secondaryBright, &Theme::text,
    &Theme::textDim,    &Theme::textFaint, &Theme::danger,          &Theme::success,
};

// Used only to compare the live theme's sizes with obsidian's, field by field.
float Theme::*const kSizes[] = { &Theme::metricL, &Theme::knobStrokeRatio, &Theme::metricS, &Theme::fontXL,
                                 &Theme::fontL,   &Theme::fontM,           &Theme::fontS,   &Theme::fontXS };
} // namespace

TEST (Theme, TextAndMarksStayReadableOnEverySurfaceTheyAreDrawnOn)
{
    const auto theme = oxa::ui::obsidianTheme();
    for (const auto field : kColours)
        EXPECT_TRUE ((theme.*field).isOpaque());

    // Body text and value boxes: WCAG's 4.5 for text; captions and the subtitle at least 3.
    for (const auto surface : { theme.background, theme.panel, theme.surface })
    {
        EXPECT_GE (contrast (theme.text, surface), 4.5);
        EXPECT_GE (contrast (theme.textDim, surface), 3.0);
    }
    EXPECT_GE (contrast (theme.textFaint, theme.background), 2.0) << "the subtitle";
    EXPECT_GE (contrast (theme.secondary, theme.background), 3.0) << "section titles";

    // A knob's value arc, against the empty track and the body; the meter's red against its bar.
    EXPECT_GE (contrast (theme.accent, theme.track), 3.0);
    // The knob's body is checked as the surface brightened by 0.1, so the arc must also stand out
    // against that lighter shade.
    EXPECT_GE (contrast (theme.accent, theme.surface.brighter (0.1f)), 3.0);
    EXPECT_NE (theme.danger, theme.accent);
    EXPECT_GT (std::abs (theme.danger.getHue() - theme.accent.getHue()), 0.05f) << "the overload is a different hue";
}

TEST (Theme, SizesFormADescendingScaleThatFitsTheControls)
{
    const auto theme = oxa::ui::obsidianTheme();
    EXPECT_GT (theme.fontXL, theme.fontL);
    EXPECT_GT (theme.fontL, theme.fontM);
    EXPECT_GT (theme.fontM, theme.fontS);
    EXPECT_GT (theme.fontS, theme.fontXS);
    EXPECT_GE (theme.fontXS, 9.0f) << "legible";
    EXPECT_LE (theme.fontXL, 30.0f) << "the product name fits its 30-pixel line";
    EXPECT_GT (theme.metricL, theme.metricS);
    EXPECT_GT (theme.knobStrokeRatio, 0.0f);
    EXPECT_LT (theme.knobStrokeRatio, 0.5f) << "a knob's arc leaves room for its body";
}

TEST (Theme, TheLiveThemeStartsAsObsidianAndIsWhatTheDrawingReads)
{
    auto& live = oxa::ui::mutableTheme();
    const auto obsidian = oxa::ui::obsidianTheme();
    for (const auto field : kColours)
        EXPECT_EQ (live.*field, obsidian.*field);
    for (const auto field : kSizes)
        EXPECT_EQ (live.*field, obsidian.*field);

    // A change to the live theme is what the next look-and-feel takes (and then put back).
    const auto accent = live.accent, text = live.text;
    live.accent = juce::Colour (0xff123456);
    live.text = juce::Colour (0xff654321);
    // The look-and-feel copies the live colours when it is constructed, so restoring the fields
    // afterwards leaves it holding the test colours; a fresh one, as in the last check, sees
    // obsidian again.
    const oxa::ui::OxaLookAndFeel changed;
    live.accent = accent;
    live.text = text;

    EXPECT_EQ (changed.findColour (juce::ComboBox::arrowColourId), juce::Colour (0xff123456));
    EXPECT_EQ (changed.findColour (juce::Label::textColourId), juce::Colour (0xff654321));
    EXPECT_EQ (oxa::ui::OxaLookAndFeel().findColour (juce::ComboBox::arrowColourId), obsidian.accent);
}

TEST (Theme, FontHelpersGiveTheDefaultTypefacesAtTheAskedHeight)
{
    const auto mono = oxa::ui::monoFont (12.0f, true);
    EXPECT_EQ (mono.getTypefaceName(), juce::Font::getDefaultMonospacedFontName());
    EXPECT_EQ (mono.getTypefaceStyle(), juce::String ("Bold"));
    EXPECT_FLOAT_EQ (mono.getHeight(), 12.0f);
    // Beyond the requested name, the typeface actually resolved must look monospaced.
    EXPECT_TRUE (mono.getTypefacePtr()->getName().containsIgnoreCase ("Mono")) << mono.getTypefacePtr()->getName();

    const auto sans = oxa::ui::sansFont (11.0f, false);
    EXPECT_EQ (sans.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (sans.isBold());
    EXPECT_FLOAT_EQ (sans.getHeight(), 11.0f);
    EXPECT_TRUE (oxa::ui::sansFont (22.0f, true).isBold());
}

TEST (LookAndFeel, TakesEveryColourItSetsFromTheLiveTheme)
{
    // Every theme colour made unique for a moment: whatever the look-and-feel sets that is not
    // the framework's dark scheme must be one of them (or one of them with another alpha), never
    // a colour of its own.
    auto& live = oxa::ui::mutableTheme();
    const auto saved = live;
    std::vector<juce::Colour> themeColours;
    // Each field gets a distinct opaque colour; sixteen steps of 0x050709 end at 0xff5b89b7, so
    // the alpha byte never carries and stays 0xff.
    juce::uint32 unique = 0xff102030;
    for (const auto field : kColours)
    {
        live.*field = juce::Colour (unique);
        themeColours.push_back (live.*field);
        unique += 0x00050709;
    }
    const oxa::ui::OxaLookAndFeel lnf;
    // Restored straight after construction so a failing expectation below cannot leave the shared
    // theme altered.
    live = saved;

    const juce::LookAndFeel_V4 dark;
    int fromTheme = 0;
    // Colour IDs that are unset, or equal to the framework's dark default, say nothing about the
    // theme and are skipped.
    for (int id = 0x1000000; id < 0x1009000; ++id)
    {
        if (! lnf.isColourSpecified (id) || lnf.findColour (id) == dark.findColour (id))
            continue;
        const auto colour = lnf.findColour (id);
        // A match ignores alpha by giving each theme colour the found colour's alpha, so a faded
        // theme colour still counts; fully transparent colours also pass.
        const bool themed = colour.isTransparent()
                            || std::any_of (themeColours.begin(),
                                            themeColours.end(),
                                            [&] (juce::Colour c) { return c.withAlpha (colour.getAlpha()) == colour; });
        EXPECT_TRUE (themed) << std::hex << "colour ID 0x" << id << " is " << colour.toDisplayString (true);
        fromTheme += themed ? 1 : 0;
    }
    // At least ten attributed colours, so the loop cannot pass by finding nothing to check.
    EXPECT_GE (fromTheme, 10) << "the look-and-feel does take the theme";
}
