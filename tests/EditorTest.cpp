/*
 * Tests of the plug-in editor, driven as a host drives it: the fixture opens the editor through
 * createEditorIfNeeded, pumps the message loop so that parameter attachments catch up, and on
 * tear-down tells the processor the editor is going before destroying it. Controls are found by
 * casting the editor's direct children, and the layout tests pair them with the parameter table by
 * index, so the editor must add them in table order. The checks cover the window's size,
 * containment and overlap, reading order per section, attachments in both directions, the
 * oversampling and program selectors, opening without side effects, painted text, value-box
 * colours and opening and closing while audio renders.
 */
#include "LabeledCombo.h"
#include "ParameterTable.h"
#include "PluginEditor.h"
#include "support/ImageChecks.h"
#include "support/MessageThread.h"
#include "ui/LabeledKnob.h"
#include "ui/Theme.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
// Looks only at direct children, in child order; returns an empty vector when none matches, so
// callers' at (0) throws std::out_of_range.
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
        // The fixture owns the editor; a null result or an editor of another type fails the
        // assertion.
        editor.reset (dynamic_cast<QuorEditor*> (processor.createEditorIfNeeded()));
        ASSERT_NE (editor, nullptr);
        settle();
    }

    void TearDown() override
    {
        // editorBeingDeleted must come before the destruction so the processor drops its pointer
        // to the editor.
        if (editor != nullptr)
            processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    // Lets the attachments' updates arrive: off the message thread they come asynchronously.
    void settle() { test::pumpMessages (20); }

    // The 29 controls, in layout order (they are the editor's first children); not the
    // oversampling control, which is no parameter's.
    std::vector<juce::Component*> controls()
    {
        std::vector<juce::Component*> found;
        // Keeps direct children that are knobs or combos, minus the one with the ID "oversample".
        for (auto* child : editor->getChildren())
            if ((dynamic_cast<oxa::ui::LabeledKnob*> (child) != nullptr
                 || dynamic_cast<LabeledCombo*> (child) != nullptr)
                && child->getComponentID() != "oversample")
                found.push_back (child);
        return found;
    }

    // Requires a direct child with the ID "oversample" that is a LabeledCombo.
    LabeledCombo& oversampleControl() { return *dynamic_cast<LabeledCombo*> (editor->findChildWithID ("oversample")); }

    // The first direct ComboBox child is taken as the program selector; the combos inside
    // LabeledCombo are not the editor's direct children.
    juce::ComboBox& presetBox() { return *childrenOf<juce::ComboBox> (*editor).at (0); }

    // The plain, unnormalised value, read from the parameter's atomic.
    float raw (const char* id) { return processor.apvts.getRawParameterValue (id)->load(); }
};

juce::Slider& sliderOf (juce::Component& knob)
{
    // A knob's slider is its first direct Slider child.
    return *childrenOf<juce::Slider> (knob).at (0);
}

juce::ComboBox& comboOf (juce::Component& combo)
{
    return *childrenOf<juce::ComboBox> (combo).at (0);
}

} // namespace

TEST_F (EditorFixture, IsAFixedNineSixtyBySixFortyWindow)
{
    open();
    EXPECT_EQ (editor->getWidth(), 960);
    EXPECT_EQ (editor->getHeight(), 640);
    EXPECT_FALSE (editor->isResizable());
    // Compares addresses: the keyboard uses the same look-and-feel object as the editor.
    EXPECT_EQ (&editor->getLookAndFeel(), &childrenOf<juce::MidiKeyboardComponent> (*editor).at (0)->getLookAndFeel());
}

namespace
{
// Everything the editor lays out, with a name for messages: the controls in layout order, the
// selector, the meter, the keyboard and the section titles.
std::vector<std::pair<juce::String, juce::Rectangle<int>>> layoutOf (QuorEditor& editor,
                                                                     const std::vector<juce::Component*>& controls)
{
    std::vector<std::pair<juce::String, juce::Rectangle<int>>> items;
    for (size_t i = 0; i < controls.size(); ++i)
        items.emplace_back (Params::table()[i].id, controls[i]->getBounds());
    items.emplace_back ("selector", childrenOf<juce::ComboBox> (editor).at (0)->getBounds());
    items.emplace_back ("oversample", editor.findChildWithID ("oversample")->getBounds());
    items.emplace_back ("meter", childrenOf<oxa::ui::MeterComponent> (editor).at (0)->getBounds());
    items.emplace_back ("keyboard", childrenOf<juce::MidiKeyboardComponent> (editor).at (0)->getBounds());
    for (const auto& [title, bounds] : editor.getSectionTitles())
        items.emplace_back (title, bounds);
    return items;
}
} // namespace

TEST_F (EditorFixture, EverythingLiesInsideTheWindowWithoutOverlapping)
{
    open();
    const auto items = layoutOf (*editor, controls());
    // The table's controls, four more components (selector, oversampling control, meter, keyboard)
    // and five section titles.
    ASSERT_EQ (items.size(), Params::table().size() + 4 + 5);

    const auto window = editor->getLocalBounds();
    for (size_t i = 0; i < items.size(); ++i)
    {
        const auto& [name, bounds] = items[i];
        EXPECT_FALSE (bounds.isEmpty()) << name;
        EXPECT_TRUE (window.contains (bounds)) << name << " at " << bounds.toString();
        // Each pair is compared once, j always after i.
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE (bounds.intersects (items[j].second)) << name << " and " << items[j].first;
    }
}

TEST_F (EditorFixture, EachSectionReadsUnderItsTitleInParameterOrder)
{
    // The controls of a section lie under its title, within its column, left to right and then
    // down, in the order of the parameter table (operator 1's six, ..., then the global five).
    open();
    const auto all = controls();
    ASSERT_EQ (all.size(), Params::table().size());
    const auto& titles = editor->getSectionTitles();
    ASSERT_EQ (titles.size(), 5u);

    // 6 + 6 + 6 + 6 + 5 = 29, the table's size, consumed in order through next.
    const int sectionSizes[] = { 6, 6, 6, 6, 5 };
    size_t next = 0;
    for (size_t section = 0; section < titles.size(); ++section)
    {
        const auto& title = titles[section].second;
        for (int j = 0; j < sectionSizes[section]; ++j, ++next)
        {
            const auto bounds = all[next]->getBounds();
            EXPECT_GE (bounds.getY(), title.getBottom()) << titles[section].first << ", cell " << j;
            // The left edge may lie up to 2 pixels left of the title.
            EXPECT_GE (bounds.getX(), title.getX() - 2) << titles[section].first << ", cell " << j;
            EXPECT_LE (bounds.getRight(), title.getRight()) << titles[section].first << ", cell " << j;
            if (j > 0)
            {
                const auto before = all[next - 1]->getBounds();
                // Reading order: a lower row, or the same row further right.
                EXPECT_TRUE (bounds.getY() > before.getY()
                             || (bounds.getY() == before.getY() && bounds.getX() > before.getX()))
                    << titles[section].first << ", cell " << j << " reads after the one before";
            }
        }
    }
    // Each control's kind follows the table: combo exactly where isChoice is set.
    for (size_t i = 0; i < all.size(); ++i)
        EXPECT_EQ (dynamic_cast<LabeledCombo*> (all[i]) != nullptr, Params::table()[i].isChoice)
            << Params::table()[i].id << ": a combo box for the choice, knobs for the rest";
}

TEST_F (EditorFixture, ANarrowWindowStacksTheCellsWithoutOverlapping)
{
    open();
    // 300 wide and 3200 tall, so each cell gets a row of its own.
    editor->setSize (300, 3200);
    const auto items = layoutOf (*editor, controls());
    for (size_t i = 0; i < items.size(); ++i)
        for (size_t j = i + 1; j < items.size(); ++j)
            EXPECT_FALSE (items[i].second.intersects (items[j].second)) << items[i].first << " and " << items[j].first;

    const auto all = controls();
    // Operator 1's first six controls all start at the same x.
    for (size_t i = 1; i < 6; ++i)
        EXPECT_EQ (all[i]->getX(), all[0]->getX()) << "one cell per row";
}

TEST_F (EditorFixture, EachControlIsAttachedToItsParameterBothWays)
{
    open();
    const auto all = controls();
    juce::Random random (5);

    ASSERT_EQ (all.size(), Params::table().size());
    for (size_t i = 0; i < all.size(); ++i)
    {
        const auto& spec = Params::table()[i];
        SCOPED_TRACE (spec.id);
        auto* parameter = processor.apvts.getParameter (spec.id);

        // A random normalised value through the host path; settle lets the asynchronous attachment
        // update reach the control.
        parameter->setValueNotifyingHost (random.nextFloat());
        settle();
        const float plain = raw (spec.id.toRawUTF8());

        if (spec.isChoice)
        {
            auto& combo = comboOf (*all[i]);
            // Combo item IDs are choice index plus one, so selecting ID 3 must give plain value 2.
            EXPECT_EQ (combo.getSelectedId(), (int) plain + 1);
            combo.setSelectedId (3, juce::sendNotificationSync);
            EXPECT_EQ (raw (spec.id.toRawUTF8()), 2.0f);
            continue;
        }

        auto& slider = sliderOf (*all[i]);
        EXPECT_NEAR (slider.getValue(), plain, 1.0e-4);
        // The slider shows the same text the parameter reports to the host.
        EXPECT_EQ (slider.getTextFromValue (slider.getValue()), parameter->getCurrentValueAsText());

        const auto& range = parameter->getNormalisableRange();
        // A quarter of the normalised range, in plain units: for a linear range of 0 to 10 that is
        // 2.5; the check snaps it because the range may have an interval.
        const float target = range.convertFrom0to1 (0.25f);
        slider.setValue (target, juce::sendNotificationSync);
        EXPECT_NEAR (raw (spec.id.toRawUTF8()), range.snapToLegalValue (target), 1.0e-4f);
    }
}

TEST_F (EditorFixture, TheOversamplingControlShowsAndSetsTheFactor)
{
    // Set before opening, so the control must show the factor it finds.
    processor.setOversampling (4);
    open();
    auto& combo = oversampleControl().comboBox();
    ASSERT_EQ (combo.getNumItems(), 4);
    // The item text is the factor followed by a multiplication sign.
    EXPECT_EQ (combo.getText(), juce::String::fromUTF8 ("4\u00d7"));

    // Item IDs equal the factors, so ID 8 sets factor 8.
    combo.setSelectedId (8, juce::sendNotificationSync);
    EXPECT_EQ (processor.getOversampling(), 8);

    // A state restored while the editor is open: the control follows.
    QuorProcessor other;
    juce::MemoryBlock state;
    other.getStateInformation (state);
    processor.setStateInformation (state.getData(), (int) state.getSize());
    EXPECT_EQ (processor.getOversampling(), 1);
    test::pumpMessages (200);
    EXPECT_EQ (combo.getSelectedId(), 1);
}

TEST_F (EditorFixture, TheSelectorListsTheProgramsAndShowsTheCurrentOne)
{
    processor.setCurrentProgram (3);
    open();

    auto& box = presetBox();
    ASSERT_EQ (box.getNumItems(), 6);
    // Names in program order, IDs one above the index, so program 3 shows as ID 4, "Glass Pad".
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
// Counts every parameter change the processor reports to its listeners; other change notices are
// ignored.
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
    // Moved off program 3's value, so a program reapplied on opening would show here.
    processor.apvts.getParameter ("op1_level")->setValueNotifyingHost (0.123f);

    ParameterChangeCounter counter;
    processor.addListener (&counter);
    open();
    test::pumpMessages (50);
    // No parameter written while the editor opens and settles.
    EXPECT_EQ (counter.changes, 0);
    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_FLOAT_EQ (raw ("op1_level"), 0.123f);

    // Item ID 2 is program index 1; the synchronous notification applies it before the next line.
    presetBox().setSelectedId (2, juce::sendNotificationSync); // "FM Bell"
    // Removed before the checks so no later change is counted.
    processor.removeListener (&counter);

    EXPECT_EQ (processor.getCurrentProgram(), 1);
    EXPECT_EQ (counter.changes, 26) << "one program change: 26 values written once each";
    EXPECT_FLOAT_EQ (raw ("op2_ratio"), 3.5f);
}

TEST_F (EditorFixture, PaintsItsTextsAsText)
{
    open();
    const auto& theme = oxa::ui::mutableTheme();
    // A snapshot of the whole editor, searched by area and colour.
    const auto image = editor->createComponentSnapshot (editor->getLocalBounds());

    // Counts snapshot pixels near the colour inside the area, as test::countPixels judges nearness
    // with 60.
    auto pixelsNear = [&image] (juce::Rectangle<int> area, juce::Colour colour)
    { return test::countPixels (image, colour, 60, area); };

    EXPECT_GT (pixelsNear ({ 20, 28, 120, 30 }, theme.text), 40) << "\"QUOR\"";
    EXPECT_GT (pixelsNear ({ 20, 16, 60, 14 }, theme.accent), 5) << "\"OXA\"";
    EXPECT_GT (pixelsNear ({ 20, 80, 120, 22 }, theme.secondary), 10) << "\"OPERATOR 1\"";
    EXPECT_GT (pixelsNear ({ 18, 176, 88, 16 }, theme.text), 10) << "a value box";
    // A blank area must hold no pixel in the text colour.
    EXPECT_EQ (pixelsNear ({ 500, 110, 100, 60 }, theme.text), 0) << "where nothing is written";
}

TEST_F (EditorFixture, ValueBoxesUseTheLookAndFeelsColours)
{
    open();
    for (auto* control : controls())
        if (auto* knob = dynamic_cast<oxa::ui::LabeledKnob*> (control))
        {
            // A knob's value box is the first Label inside its slider.
            auto* valueBox = childrenOf<juce::Label> (sliderOf (*knob)).at (0);
            EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), oxa::ui::mutableTheme().text);
            EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        }
}

TEST_F (EditorFixture, OpensAndClosesCleanlyWhileAudioRenders)
{
    // Prepared before the thread starts, which then renders empty blocks until stopped.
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
        // Rounds press notes 48 to 67 through the keyboard state while the editor is open.
        processor.keyboardState.noteOn (1, 48 + round, 0.8f);
        test::pumpMessages (15);
        processor.keyboardState.noteOff (1, 48 + round, 0.0f);
        // The same order as TearDown; after reset the fixture holds no editor, so TearDown does
        // nothing.
        processor.editorBeingDeleted (editor.get());
        editor.reset();
    }

    running = false;
    audio.join();
    // After the last close the processor has no editor.
    EXPECT_EQ (processor.getActiveEditor(), nullptr);
}
