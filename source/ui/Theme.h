#pragma once

#include <juce_graphics/juce_graphics.h>

namespace oxa::ui
{
// Sixteen colours and eight sizes: the editor's whole visual identity.
struct Theme
{
    juce::Colour background, panel, surface, track, outline;
    juce::Colour accent, accentBright, accentDim, accentDeep;
    juce::Colour secondary, secondaryBright;
    juce::Colour text, textDim, textFaint;
    juce::Colour danger, success;

    float metricL, knobStrokeRatio, metricS;
    float fontXL, fontL, fontM, fontS, fontXS; // a descending scale of font heights
};

// Near-black warm grey with an amber accent and a teal second accent.
Theme obsidianTheme();

// The one live theme of the process, built from obsidianTheme() on first use. Drawing code
// reads it on every paint; nothing in this plug-in writes to it.
Theme& mutableTheme();

// The platform's default monospaced typeface ("Bold" when asked) at the given height.
juce::Font monoFont (float size, bool bold);

// The default sans-serif typeface at the given height, bold or plain.
juce::Font sansFont (float size, bool bold);
} // namespace oxa::ui
