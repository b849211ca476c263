/*
 * Builds a captioned rotary knob: the caption on top, the slider and its editable value box below,
 * and an attachment tying the slider to a parameter. The caption's font and colour are re-read
 * from the theme on every look-and-feel change, which parentHierarchyChanged forces.
 */
#include "LabeledKnob.h"

#include "Theme.h"

namespace oxa::ui
{
namespace
{
    constexpr int kCaptionHeight = 16;
    constexpr int kValueBoxWidth = 72;
    constexpr int kValueBoxHeight = 16;
} // namespace

LabeledKnob::LabeledKnob (juce::AudioProcessorValueTreeState& state,
                          const juce::String& parameterID,
                          const juce::String& labelText)
{
    slider.setSliderStyle (juce::Slider::RotaryHorizontalVerticalDrag);
    slider.setTextBoxStyle (juce::Slider::TextBoxBelow, false, kValueBoxWidth, kValueBoxHeight);
    addAndMakeVisible (slider);

    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    applyCaptionStyle();
    addAndMakeVisible (label);

    // Made after the slider is styled; the attachment then sets the slider's range and value from
    // the parameter.
    attachment = std::make_unique<juce::AudioProcessorValueTreeState::SliderAttachment> (state, parameterID, slider);
}

void LabeledKnob::applyCaptionStyle()
{
    const auto& theme = mutableTheme();
    label.setFont (monoFont (theme.fontM, true));
    label.setColour (juce::Label::textColourId, theme.textDim);
}

void LabeledKnob::lookAndFeelChanged()
{
    applyCaptionStyle();
}

void LabeledKnob::parentHierarchyChanged()
{
    sendLookAndFeelChange();
}

void LabeledKnob::resized()
{
    const int w = getWidth(), h = getHeight();
    // A knob shorter than the caption height gives the caption all of it and the slider zero
    // height.
    const int c = juce::jmin (h, kCaptionHeight);
    label.setBounds (0, 0, w, c);
    slider.setBounds (0, c, w, h - c);
}
} // namespace oxa::ui
