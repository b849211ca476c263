#include "LabeledCombo.h"
#include "PluginEditor.h"
#include "support/ImageChecks.h"
#include "support/MessageThread.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
template <typename Type>
std::vector<Type*> childrenOf (juce::Component& parent)
{
    std::vector<Type*> found;
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            found.push_back (typed);
    return found;
}

// Opens and closes the editor as a host's wrapper does.
class EditorFixture : public testing::Test
{
protected:
    QuorProcessor processor;
    std::unique_ptr<QuorEditor> editor;

    void open()
    {
        editor.reset (dynamic_cast<QuorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        settle();
    }

    void TearDown() override
    {
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Lets the attachments' updates arrive: off the message thread they come asynchronously.
    void settle() { test::pumpMessages (20); }

    // The 29 controls, in layout order (they are the editor's first children).
    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> found;
        for (auto* child : editor->getChildren())
            if (dynamic_cast<oxa::ui::LabeledKnob*> (child) != nullptr
                || dynamic_cast<LabeledCombo*> (child) != nullptr)
                found.push_back (child);
        return found;
    }

    juce::ComboBox& presetBox() { return *childrenOf<juce::ComboBox> (*editor).at (0); }

    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
};

juce::Slider& sliderOf (juce::Component& knob)
{
    return *childrenOf<juce::Slider> (knob).at (0);
}

juce::ComboBox& comboOf (juce::Component& combo)
{
    return *childrenOf<juce::ComboBox> (combo).at (0);
}

const char* const kIDs[] = { "op1_ratio", "op1_level", "op1_atk", "op1_dec", "op1_sus", "op1_rel",
                             "op2_ratio", "op2_level", "op2_atk", "op2_dec", "op2_sus", "op2_rel",
                             "op3_ratio", "op3_level", "op3_atk", "op3_dec", "op3_sus", "op3_rel",
                             "op4_ratio", "op4_level", "op4_atk", "op4_dec", "op4_sus", "op4_rel",
                             "algo",      "feedback",  "glide",   "drive",   "volume" };
} // namespace

TEST_F (EditorFixture, IsAFixedNineSixtyBySixFortyWindow)
{
    open();
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_FALSE (editor->isResizable());
    EXPECT_EQ (&editor->getLookAndFeel(), &childrenOf<juce::MidiKeyboardComponent> (*editor).at (0)->getLookAndFeel());
}

TEST_F (EditorFixture, LaysOutSelectorMeterKeyboardAndSectionTitles)
{
    open();
    EXPECT_EQ (presetBox().getBounds(), juce::Rectangle<int> (776, 32, 162, 28));
    EXPECT_EQ (childrenOf<oxa::ui::MeterComponent> (*editor).at (0)->getBounds(),
               juce::Rectangle<int> (706, 24, 62, 44));
    EXPECT_EQ (childrenOf<juce::MidiKeyboardComponent> (*editor).at (0)->getBounds(),
               juce::Rectangle<int> (18, 546, 924, 68));

    const std::vector<std::pair<juce::String, juce::Rectangle<int>>> titles {
        { "OPERATOR 1", { 20, 80, 298, 22 } },  { "OPERATOR 2", { 20, 292, 298, 22 } },
        { "OPERATOR 3", { 332, 80, 298, 22 } }, { "OPERATOR 4", { 332, 292, 298, 22 } },
        { "GLOBAL", { 644, 80, 298, 22 } },
    };
    EXPECT_EQ (editor->getSectionTitles(), titles);
}

TEST_F (EditorFixture, PlacesTheTwentyNineControlsOnTheGrid)
{
    open();
    const auto all = controls();
    ASSERT_EQ (all.size(), 29u);

    std::vector<juce::Rectangle<int>> expected;
    const int columnX[] = { 18, 18, 330, 330 };
    const int sectionY[] = { 102, 314, 102, 314 };
    for (int op = 0; op < 4; ++op)
        for (int j = 0; j < 6; ++j)
            expected.emplace_back (columnX[op] + (j % 3) * 88, sectionY[op] + (j / 3) * 90, 88, 90);
    for (int j = 0; j < 5; ++j)
        expected.emplace_back (642 + (j % 3) * 88, 102 + (j / 3) * 90, 88, 90);

    for (size_t i = 0; i < all.size(); ++i)
    {
        EXPECT_EQ (all[i]->getBounds(), expected[i]) << kIDs[i];
        EXPECT_EQ (dynamic_cast<LabeledCombo*> (all[i]) != nullptr, i == 24) << kIDs[i];
    }
    EXPECT_LT (all.back()->getBottom(), 546) << "above the keyboard";
}

TEST_F (EditorFixture, GivesEachCellARowOfItsOwnWhenOnlyOneFits)
{
    open();
    editor->setSize (300, 1200);
    const auto all = controls();

    for (int j = 0; j < 6; ++j)
        EXPECT_EQ (all[(size_t) j]->getPosition(), juce::Point<int> (18, 102 + j * 90)) << j;
}

TEST_F (EditorFixture, EachControlIsAttachedToItsParameterBothWays)
{
    open();
    const auto all = controls();
    juce::Random random (5);

    for (size_t i = 0; i < all.size(); ++i)
    {
        SCOPED_TRACE (kIDs[i]);
        auto* parameter = processor.apvts.getParameter (kIDs[i]);

        parameter->setValueNotifyingHost (random.nextFloat());
        settle();
        const float plain = raw (kIDs[i]);

        if (i == 24)
        {
            auto& combo = comboOf (*all[i]);
            EXPECT_EQ (combo.getSelectedId(), (int) plain + 1);
            combo.setSelectedId (3, juce::sendNotificationSync);
            EXPECT_EQ (raw ("algo"), 2.0f);
            continue;
        }

        auto& slider = sliderOf (*all[i]);
        EXPECT_NEAR (slider.getValue(), plain, 1.0e-4);
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), parameter->getCurrentValueAsText());

        const auto& range = parameter->getNormalisableRange();
        const float target = range.convertFrom0to1 (0.25f);
        slider.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (raw (kIDs[i]), range.snapToLegalValue (target), 1.0e-4f);
    }
}

TEST_F (EditorFixture, TheSelectorListsTheProgramsAndShowsTheCurrentOne)
{
    processor.setCurrentProgram (3);
    open();

    auto& box = presetBox();
    ASSERT_EQ (box.getNumItems(), 6);
    const char* names[] = { "E-Piano", "FM Bell", "FM Bass", "Glass Pad", "Metallic Stab", "Additive Organ" };
    for (int i = 0; i < 6; ++i)
    {
        EXPECT_EQ (box.getItemText (i), juce::String (names[i]));
        EXPECT_EQ (box.getItemId (i), i + 1);
    }
    EXPECT_EQ (box.getSelectedId(), 4);
    EXPECT_EQ (box.getText(), juce::String ("Glass Pad"));
}

namespace
{
struct ParameterChangeCounter final : juce::AudioProcessorListener
{
    int changes = 0;
    void audioProcessorParameterChanged (juce::AudioProcessor*, int, float) override { ++changes; }
    void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
};
} // namespace

TEST_F (EditorFixture, OpeningNeverChangesTheProgramAndChoosingOneAppliesItOnce)
{
    processor.setCurrentProgram (3);
    processor.apvts.getParameter ("op1_level")->setValueNotifyingHost (0.123f);

    ParameterChangeCounter counter;
    processor.addListener (&counter);
    open();
    test::pumpMessages (50);
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (raw ("op1_level"), 0.123f);

    presetBox().setSelectedId (2, juce::sendNotificationSync); // "FM Bell"
    processor.removeListener (&counter);

    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (counter.changes, 26) << "one program change: 26 values written once each";
    EXPECT_FLOAT_EQ (raw ("op2_ratio"), 3.5f);
}

TEST_F (EditorFixture, PaintsItsTextsAsText)
{
    open();
    const auto& theme = oxa::ui::mutableTheme();
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    auto pixelsNear = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    { return test::countPixels (image, colour, 60, area); };

    EXPECT_GT (pixelsNear ({ 20, 28, 120, 30 }, theme.text), 40) << "\"QUOR\"";
    EXPECT_GT (pixelsNear ({ 20, 16, 60, 14 }, theme.accent), 5) << "\"OXA\"";
    EXPECT_GT (pixelsNear ({ 20, 80, 120, 22 }, theme.secondary), 10) << "\"OPERATOR 1\"";
    EXPECT_GT (pixelsNear ({ 18, 176, 88, 16 }, theme.text), 10) << "a value box";
    EXPECT_EQ (pixelsNear ({ 500, 110, 100, 60 }, theme.text), 0) << "where nothing is written";
}

TEST_F (EditorFixture, ValueBoxesUseTheLookAndFeelsColours)
{
    open();
    for (auto* control : controls())
        if (auto* knob = dynamic_cast<oxa::ui::LabeledKnob*> (control))
        {
            auto* valueBox = childrenOf<juce::Label> (sliderOf (*knob)).at (0);
            EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), oxa::ui::mutableTheme().text);
            EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        }
}

TEST_F (EditorFixture, OpensAndClosesCleanlyWhileAudioRenders)
{
    processor.prepareToPlay (48000.0, 256);
    std::atomic<bool> running { true };
    std::thread audio (
        [this, &running]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            while (running)
                processor.processBlock (buffer, midi);
        });

    for (int round = 0; round < 20; ++round)
    {
        open();
        processor.keyboardState.noteOn (1, 48 + round, 0.8f);
        test::pumpMessages (15);
        processor.keyboardState.noteOff (1, 48 + round, 0.0f);
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    running = false;
    audio.join();
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
