#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

namespace oxa::ui
{
// The dark scheme with the theme's colours, and every rotary slider drawn as an arc-and-dial knob.
class OxaLookAndFeel : public juce::LookAndFeel_V4
{
public:
    OxaLookAndFeel();
    ~OxaLookAndFeel() override = default;

    // Reads the theme afresh on every call; the slider's own colours are not consulted, so every
    // knob looks the same. The value text is the slider's text box's job.
    void drawRotarySlider (juce::Graphics& g,
                           int x,
                           int y,
                           int width,
                           int height,
                           float sliderPos,
                           float rotaryStartAngle,
                           float rotaryEndAngle,
                           juce::Slider& slider) override;
};
} // namespace oxa::ui
