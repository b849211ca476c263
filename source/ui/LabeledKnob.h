#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

namespace oxa::ui
{
// A rotary knob with a caption above it and a value box below, bound to one parameter by ID.
class LabeledKnob : public juce::Component
{
public:
    // An ID the tree does not have leaves the knob unattached (inert).
    LabeledKnob (juce::AudioProcessorValueTreeState& state,
                 const juce::String& parameterID,
                 const juce::String& labelText);
    ~LabeledKnob() override = default;

    void lookAndFeelChanged() override;
    void resized() override;

    // The value box is built with the look-and-feel the knob has when it is made, before it has a
    // parent, and joining a parent sends no look-and-feel change: this re-applies the inherited one.
    void parentHierarchyChanged() override;

private:
    void applyCaptionStyle();

    juce::Slider slider;
    juce::Label label;
    std::unique_ptr<juce::AudioProcessorValueTreeState::SliderAttachment> attachment; // last: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledKnob)
};
} // namespace oxa::ui
