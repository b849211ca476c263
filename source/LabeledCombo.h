#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// A captioned combo box: bound to one choice parameter by ID (its items are the choice texts), or
// free, its items and its changes left to the owner.
class LabeledCombo : public juce::Component
{
public:
    // A parameter that is not a choice parameter gives a combo box without items.
    LabeledCombo (juce::AudioProcessorValueTreeState& state,
                  const juce::String& parameterID,
                  const juce::String& labelText);
    explicit LabeledCombo (const juce::String& labelText);

    juce::ComboBox& comboBox() noexcept { return combo; }
    ~LabeledCombo() override = default;

    void resized() override;

    // As for the knobs: let the combo box pick up the look-and-feel it inherits once it has a parent.
    void parentHierarchyChanged() override;

private:
    juce::Label label;
    juce::ComboBox combo;
    std::unique_ptr<juce::AudioProcessorValueTreeState::ComboBoxAttachment> attachment; // last: destroyed first

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (LabeledCombo)
};
