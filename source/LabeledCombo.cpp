/*
 * Shows a caption label above a combo box, and can fill the box with a choice parameter's texts
 * and bind it to that parameter. The parameter constructor first delegates to the caption-only
 * one, then adds the items, then creates the attachment. resized puts the caption in a strip at
 * the top and the box below it after a fixed gap.
 */
#include "LabeledCombo.h"

#include "ui/Theme.h"

namespace
{
constexpr int kCaptionHeight = 16;
constexpr int kGapBelowCaption = 18;
constexpr int kBottomMargin = 8;
constexpr int kSideInset = 2;
} // namespace

LabeledCombo::LabeledCombo (const juce::String& labelText)
{
    const auto& theme = oxa::ui::mutableTheme();

    label.setText (labelText, juce::dontSendNotification);
    label.setJustificationType (juce::Justification::centred);
    label.setFont (oxa::ui::monoFont (theme.fontM, true));
    label.setColour (juce::Label::textColourId, theme.textDim);
    addAndMakeVisible (label);
    addAndMakeVisible (combo);
}

LabeledCombo::LabeledCombo (juce::AudioProcessorValueTreeState& state,
                            const juce::String& parameterID,
                            const juce::String& labelText)
    : LabeledCombo (labelText)
{
    // The items exist before the attachment, so its first selection (index + 1) finds its item.
    if (auto* choice = dynamic_cast<juce::AudioParameterChoice*> (state.getParameter (parameterID)))
        combo.addItemList (choice->choices, 1);

    attachment = std::make_unique<juce::AudioProcessorValueTreeState::ComboBoxAttachment> (state, parameterID, combo);
}

void LabeledCombo::resized()
{
    const int w = getWidth(), h = getHeight();
    // The caption is never taller than the component. For example, h = 60 gives c = 16 and a box
    // at y = 34 with height 60 - 16 - 18 - 8 = 18. Width and height are floored at zero, so a
    // small component never gets negative bounds.
    const int c = juce::jmin (h, kCaptionHeight);
    label.setBounds (0, 0, w, c);
    combo.setBounds (kSideInset,
                     c + kGapBelowCaption,
                     juce::jmax (0, w - 2 * kSideInset),
                     juce::jmax (0, h - c - kGapBelowCaption - kBottomMargin));
}

void LabeledCombo::parentHierarchyChanged()
{
    sendLookAndFeelChange();
}
