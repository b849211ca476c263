#include "ui/Theme.h"
#include "ui/OxaLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

#include "support/MessageThread.h"

#include <gtest/gtest.h>

using oxa::ui::Theme;

namespace
{
struct ColourField
{
    juce::Colour Theme::*field;
    juce::uint32 argb;
    const char* name;
};

const ColourField kColours[] = {
    { &Theme::background, 0xff0c0c0e, "background" },
    { &Theme::panel, 0xff141417, "panel" },
    { &Theme::surface, 0xff1a1a1e, "surface" },
    { &Theme::track, 0xff26262b, "track" },
    { &Theme::outline, 0xff34343b, "outline" },
    { &Theme::accent, 0xffe8b24c, "accent" },
    { &Theme::accentBright, 0xfff3d38a, "accentBright" },
    { &Theme::accentDim, 0xffc9922f, "accentDim" },
    { &Theme::accentDeep, 0xff8a2f1c, "accentDeep" },
    { &Theme::secondary, 0xff37b9a8, "secondary" },
    { &Theme::secondaryBright, 0xff7fe6d6, "secondaryBright" },
    { &Theme::text, 0xffeceae6, "text" },
    { &Theme::textDim, 0xffa6988a, "textDim" },
    { &Theme::textFaint, 0xff6f6357, "textFaint" },
    { &Theme::danger, 0xffff5c4d, "danger" },
    { &Theme::success, 0xff8fcb6e, "success" },
};

struct SizeField
{
    float Theme::*field;
    float value;
    const char* name;
};

const SizeField kSizes[] = {
    { &Theme::metricL, 12.0f, "metricL" }, { &Theme::knobStrokeRatio, 0.16f, "knobStrokeRatio" },
    { &Theme::metricS, 6.0f, "metricS" },  { &Theme::fontXL, 22.0f, "fontXL" },
    { &Theme::fontL, 15.0f, "fontL" },     { &Theme::fontM, 12.0f, "fontM" },
    { &Theme::fontS, 11.0f, "fontS" },     { &Theme::fontXS, 10.0f, "fontXS" },
};
} // namespace

TEST (Theme, ObsidianHasItsSixteenColoursAndEightSizes)
{
    const auto theme = oxa::ui::obsidianTheme();
    for (const auto& c : kColours)
        EXPECT_EQ ((theme.*c.field).getARGB(), c.argb) << c.name;
    for (const auto& s : kSizes)
        EXPECT_EQ (theme.*s.field, s.value) << s.name;

    EXPECT_EQ (theme.surface.brighter (0.1f).getARGB(), 0xff2e2e32u) << "the knob body";
}

TEST (Theme, TheLiveThemeStartsAsObsidianAndIsWhatTheDrawingReads)
{
    auto& live = oxa::ui::mutableTheme();
    const auto obsidian = oxa::ui::obsidianTheme();
    for (const auto& c : kColours)
        EXPECT_EQ (live.*c.field, obsidian.*c.field) << c.name;
    for (const auto& s : kSizes)
        EXPECT_EQ (live.*s.field, obsidian.*s.field) << s.name;

    // A change to the live theme is what the next look-and-feel takes (and then put back).
    const auto accent = live.accent, text = live.text;
    live.accent = juce::Colour (0xff123456);
    live.text = juce::Colour (0xff654321);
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
    EXPECT_TRUE (mono.getTypefacePtr()->getName().containsIgnoreCase ("Mono")) << mono.getTypefacePtr()->getName();

    const auto sans = oxa::ui::sansFont (11.0f, false);
    EXPECT_EQ (sans.getTypefaceName(), juce::Font::getDefaultSansSerifFontName());
    EXPECT_FALSE (sans.isBold());
    EXPECT_FLOAT_EQ (sans.getHeight(), 11.0f);
    EXPECT_TRUE (oxa::ui::sansFont (22.0f, true).isBold());
}

TEST (LookAndFeel, SetsTheFourteenThemeColoursAndKeepsTheDarkSchemeForTheRest)
{
    const auto& theme = oxa::ui::mutableTheme();
    oxa::ui::OxaLookAndFeel lnf;

    const std::pair<int, juce::Colour> table[] = {
        { juce::ResizableWindow::backgroundColourId, theme.background },
        { juce::Slider::textBoxTextColourId, theme.text },
        { juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack },
        { juce::Label::textColourId, theme.text },
        { juce::ComboBox::backgroundColourId, theme.background },
        { juce::ComboBox::textColourId, theme.text },
        { juce::ComboBox::outlineColourId, theme.outline },
        { juce::ComboBox::arrowColourId, theme.accent },
        { juce::PopupMenu::backgroundColourId, theme.panel },
        { juce::PopupMenu::highlightedBackgroundColourId, juce::Colour (0x40e8b24c) },
        { juce::TextButton::buttonColourId, theme.panel },
        { juce::TextButton::buttonOnColourId, theme.accent },
        { juce::TextButton::textColourOffId, theme.textDim },
        { juce::TextButton::textColourOnId, theme.background },
    };
    for (const auto& [id, colour] : table)
        EXPECT_EQ (lnf.findColour (id), colour) << std::hex << id;

    juce::LookAndFeel_V4 dark;
    for (const int id : { (int) juce::Slider::rotarySliderFillColourId,
                          (int) juce::Slider::thumbColourId,
                          (int) juce::Slider::textBoxBackgroundColourId,
                          (int) juce::Label::backgroundColourId,
                          (int) juce::ComboBox::buttonColourId,
                          (int) juce::TextEditor::backgroundColourId,
                          (int) juce::PopupMenu::textColourId,
                          (int) juce::ScrollBar::thumbColourId })
        EXPECT_EQ (lnf.findColour (id), dark.findColour (id)) << std::hex << id;
}
