#pragma once

#include "LabeledCombo.h"

#include "PluginProcessor.h"
#include "ui/MeterComponent.h"
#include "ui/OxaLookAndFeel.h"

#include <juce_audio_utils/juce_audio_utils.h>

// The plug-in window: a fixed 960 x 640 editor with a header, one captioned control per
// parameter in five titled sections over three columns, a preset selector, the output meter
// and an on-screen keyboard. It holds no parameter values of its own; every control is bound
// to its parameter by ID, so opening and closing it never touches the sound.
class QuorEditor final : public juce::AudioProcessorEditor, private juce::Timer
{
public:
    explicit QuorEditor (QuorProcessor& p);
    ~QuorEditor() override;

    void paint (juce::Graphics& g) override;
    void resized() override;

    struct Cell
    {
        juce::String paramID;
        juce::String labelText;
        bool isChoice;
    };

    struct Section
    {
        juce::String title;
        std::vector<Cell> cells;
        int column; // 0, 1 or 2
    };

    // Each section's title and the rectangle it is drawn in, as the last resized() laid them out.
    const std::vector<std::pair<juce::String, juce::Rectangle<int>>>& getSectionTitles() const noexcept
    {
        return sectionTitles;
    }

private:
    void timerCallback() override;

    // Declaration order is destruction order in reverse: the look-and-feel outlives every
    // component that uses it, and the controls go before the table that describes them.
    QuorProcessor& processorRef;
    oxa::ui::OxaLookAndFeel lnf;
    std::vector<Section> sections;
    std::vector<std::unique_ptr<juce::Component>> ownedControls;
    std::vector<juce::Component*> controls; // the same controls, in layout order
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> sectionTitles;
    juce::ComboBox presetBox;
    LabeledCombo oversampleControl { "OVERSAMPLE" }; // in the Global section's free cell
    oxa::ui::MeterComponent meter;
    juce::MidiKeyboardComponent keyboard;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QuorEditor)
};
