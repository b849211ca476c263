/*
 * Checks how the custom look-and-feel draws the rotary knob, by rendering into images and counting
 * pixels in theme colours. It also checks the layout of the captioned knob and combo controls, by
 * resizing them and inspecting their child components. drawKnob paints onto a fixed 120 by 120
 * transparent canvas that is larger than the bounds it passes, so any pixel drawn outside those
 * bounds can be counted. sliderOf and childOf return the first direct child of a type. The
 * captioned-control tests build a real processor so the controls can attach to its parameter tree.
 * They pump messages wherever the attachments update asynchronously.
 */
#include "LabeledCombo.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "support/ImageChecks.h"
#include "ui/LabeledKnob.h"
#include "ui/OxaLookAndFeel.h"
#include "ui/Theme.h"

#include "support/MessageThread.h"

#include <gtest/gtest.h>

namespace
{
// Side of the square canvas. Every size drawn below must fit in it, so pixels past the requested
// width and height stay countable.
constexpr int kCanvas = 120;

// Passes the slider's own rotary start and end angles, so the arc spans what the slider would use.
// Position runs from 0 (empty) to 1 (full).
juce::Image drawKnob (oxa::ui::OxaLookAndFeel& lnf, juce::Slider& slider, int width, int height, float position)
{
    // Cleared to transparent, so an alpha above zero marks exactly the pixels the look-and-feel
    // drew.
    juce::Image image (juce::Image::ARGB, kCanvas, kCanvas, true);
    juce::Graphics g (image);
    const auto& params = slider.getRotaryParameters();
    lnf.drawRotarySlider (g, 0, 0, width, height, position, params.startAngleRadians, params.endAngleRadians, slider);
    return image;
}

// Compares pixel by pixel over a's size. Both images given here come from drawKnob, so they share
// the 120 by 120 size.
bool sameImage (const juce::Image& a, const juce::Image& b)
{
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
            if (a.getPixelAt (x, y) != b.getPixelAt (x, y))
                return false;
    return true;
}

// Returns the first direct child that is a slider, or null. Grandchildren are not searched.
juce::Slider* sliderOf (juce::Component& knob)
{
    for (auto* child : knob.getChildren())
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            return slider;
    return nullptr;
}

template <typename Type>
Type* childOf (juce::Component& parent)
{
    for (auto* child : parent.getChildren())
        if (auto* typed = dynamic_cast<Type*> (child))
            return typed;
    return nullptr;
}
} // namespace

// At position 0 no accent pixel may appear while the track shows. At 1 the accent arc must hide
// every track pixel, and the body and pointer colours are checked on that full knob.
TEST (KnobDrawing, TheValueArcRunsFromNothingToTheWholeTrack)
{
    const auto& theme = oxa::ui::mutableTheme();
    oxa::ui::OxaLookAndFeel lnf;
    juce::Slider slider;

    const auto empty = drawKnob (lnf, slider, 100, 100, 0.0f);
    const auto full = drawKnob (lnf, slider, 100, 100, 1.0f);

    EXPECT_EQ (test::countPixels (empty, theme.accent), 0) << "no value arc at 0";
    EXPECT_GT (test::countPixels (empty, theme.track), 100);
    EXPECT_GT (test::countPixels (full, theme.accent), 100);
    EXPECT_EQ (test::countPixels (full, theme.track), 0) << "the arc covers the track at 1";
    // The body is matched by the surface colour brightened by 0.1, so a change to that shade in
    // the look-and-feel breaks this count.
    EXPECT_GT (test::countPixels (full, theme.surface.brighter (0.1f)), 1000) << "the body";
    EXPECT_GT (test::countPixels (full, theme.accentBright), 5) << "the pointer";
}

// Setting the three slider colour ids must change nothing: identical images show the look-and-feel
// does not read those ids.
TEST (KnobDrawing, IgnoresTheSlidersOwnColours)
{
    oxa::ui::OxaLookAndFeel lnf;
    juce::Slider plain, coloured;
    coloured.setColour (juce::Slider::rotarySliderFillColourId, juce::Colours::red);
    coloured.setColour (juce::Slider::rotarySliderOutlineColourId, juce::Colours::blue);
    coloured.setColour (juce::Slider::thumbColourId, juce::Colours::green);

    EXPECT_TRUE (sameImage (drawKnob (lnf, plain, 90, 70, 0.4f), drawKnob (lnf, coloured, 90, 70, 0.4f)));
}

TEST (KnobDrawing, StaysInsideItsBoundsAndDrawsNoKnobWhereThereIsNoRoom)
{
    oxa::ui::OxaLookAndFeel lnf;
    juce::Slider slider;
    // Sizes at and below 12 in either direction, a negative width, and sizes just above 12 cover
    // both sides of the limit below which no knob fits.
    const std::pair<int, int> sizes[] = { { 0, 0 },   { 1, 1 },  { 12, 12 }, { 12, 100 }, { 100, 12 },
                                          { 13, 13 }, { 5, 40 }, { -4, 30 }, { 40, 25 },  { 90, 70 } };

    for (const auto& [w, h] : sizes)
        for (const float position : { 0.0f, 0.5f, 1.0f })
        {
            const auto image = drawKnob (lnf, slider, w, h, position);
            int inside = 0, outside = 0;
            for (int y = 0; y < image.getHeight(); ++y)
                for (int x = 0; x < image.getWidth(); ++x)
                    if (image.getPixelAt (x, y).getAlpha() != 0)
                        ++(x < w && y < h ? inside : outside);

            // Up to 12 px there is no room for a knob (its bounds are empty): at most a dot.
            if (w > 12 && h > 12)
            {
                EXPECT_EQ (outside, 0) << w << " x " << h << " at " << position;
            }
            else
            {
                // Four pixels allow for the dot the comment above mentions, and no track pixel may
                // appear.
                EXPECT_LE (inside + outside, 4) << w << " x " << h << " at " << position;
                EXPECT_EQ (test::countPixels (image, oxa::ui::mutableTheme().track), 0);
            }
        }

    // Guards against the bounds checks above passing merely because nothing is drawn at all.
    EXPECT_GT (test::countPixels (drawKnob (lnf, slider, 40, 40, 0.5f), oxa::ui::mutableTheme().accent), 0)
        << "a knob with room draws its arc";
}

// Both controls are resized over a grid of widths and heights that includes 0 and sizes too small
// for both parts.
TEST (LabeledControls, CaptionAboveTheControlInsideItsBoundsAtAnySize)
{
    QuorProcessor processor;
    oxa::ui::LabeledKnob knob (processor.apvts, Params::operatorID (0, Params::kRatio), "RATIO");
    LabeledCombo combo (processor.apvts, Params::kAlgo, "ALGO");
    auto* slider = sliderOf (knob);
    auto* knobCaption = childOf<juce::Label> (knob);
    auto* box = childOf<juce::ComboBox> (combo);
    auto* comboCaption = childOf<juce::Label> (combo);
    // Stops here if either control lacks a slider, combo box or caption, since every later step
    // dereferences them.
    ASSERT_TRUE (slider != nullptr && knobCaption != nullptr && box != nullptr && comboCaption != nullptr);

    EXPECT_EQ (knobCaption->getText(), juce::String ("RATIO"));
    EXPECT_EQ (comboCaption->getText(), juce::String ("ALGO"));
    EXPECT_EQ (slider->getTextBoxPosition(), juce::Slider::TextBoxBelow);
    EXPECT_TRUE (slider->isTextBoxEditable()) << "the value can be typed";

    // Pairs each control with its caption and body, so one loop checks both layouts.
    const std::pair<juce::Component*, std::pair<juce::Component*, juce::Component*>> controls[] = {
        { &knob, { knobCaption, slider } }, { &combo, { comboCaption, box } }
    };
    for (const auto& [control, parts] : controls)
        for (const int width : { 0, 3, 40, 88, 200 })
            for (const int height : { 0, 10, 30, 90, 300 })
            {
                control->setSize (width, height);
                const auto [caption, body] = parts;
                for (auto* part : { caption, body })
                {
                    EXPECT_GE (part->getWidth(), 0);
                    EXPECT_GE (part->getHeight(), 0);
                    // A part either fits inside the control or is collapsed to empty; an empty
                    // part may sit anywhere.
                    EXPECT_TRUE (control->getLocalBounds().contains (part->getBounds()) || part->getBounds().isEmpty())
                        << width << " x " << height;
                }
                // Only a non-empty body is checked for starting at or below the caption's bottom
                // without overlapping it.
                if (! body->getBounds().isEmpty())
                {
                    EXPECT_GE (body->getY(), caption->getBottom())
                        << "the caption is above, " << width << " x " << height;
                    EXPECT_FALSE (body->getBounds().intersects (caption->getBounds()));
                }
            }

    // 88 by 90 is the editor cell size the message below names. At that size the knob's slider
    // must be taller than 50 pixels.
    knob.setSize (88, 90);
    combo.setSize (88, 90);
    EXPECT_GT (slider->getHeight(), 50) << "at the editor's cell size the knob takes most of the cell";
    EXPECT_GT (box->getHeight(), 20);
}

TEST (LabeledControls, ComboListsTheChoicesOrNothingForAFloatParameter)
{
    QuorProcessor processor;
    LabeledCombo algo (processor.apvts, "algo", "ALGO");
    test::pumpMessages (20); // the attachment's first update arrives asynchronously off the message thread
    auto* box = childOf<juce::ComboBox> (algo);
    const auto& names = Params::find (Params::kAlgo)->choices;
    // The combo must list exactly the parameter's choice names, in order.
    ASSERT_EQ (box->getNumItems(), names.size());
    for (int i = 0; i < names.size(); ++i)
    {
        EXPECT_EQ (box->getItemText (i), names[i]);
        // Item ids are the choice index plus one, because a combo box uses id 0 to mean no
        // selection.
        EXPECT_EQ (box->getItemId (i), i + 1);
    }
    // The new processor's algo parameter shows as id 1, its first choice.
    EXPECT_EQ (box->getSelectedId(), 1);

    LabeledCombo feedback (processor.apvts, "feedback", "FEEDBACK");
    // A float parameter has no choices, so its combo stays empty.
    EXPECT_EQ (childOf<juce::ComboBox> (feedback)->getNumItems(), 0);
}

TEST (LabeledControls, ValueBoxesAndComboTextTakeTheLookAndFeelTheyJoin)
{
    const auto& theme = oxa::ui::mutableTheme();
    QuorProcessor processor;
    oxa::ui::OxaLookAndFeel lnf;
    juce::Component parent;
    // The knob and combo added below inherit this look-and-feel through the parent, and the
    // colours checked come from it.
    parent.setLookAndFeel (&lnf);

    {
        oxa::ui::LabeledKnob knob (processor.apvts, "volume", "VOLUME");
        LabeledCombo combo (processor.apvts, "algo", "ALGO");
        parent.addAndMakeVisible (knob);
        parent.addAndMakeVisible (combo);
        test::pumpMessages (20); // the attachments' first updates

        // The knob's value box is the label child of its slider.
        auto* valueBox = childOf<juce::Label> (*sliderOf (knob));
        ASSERT_NE (valueBox, nullptr);
        EXPECT_EQ (valueBox->findColour (juce::Label::textColourId), theme.text);
        EXPECT_EQ (valueBox->findColour (juce::Label::outlineColourId), juce::Colours::transparentBlack);
        // The text follows the volume parameter's value once the attachment has updated, so it
        // depends on the processor's starting volume.
        EXPECT_EQ (valueBox->getText(), juce::String ("-10.0 dB"));

        auto* comboText = childOf<juce::Label> (*childOf<juce::ComboBox> (combo));
        ASSERT_NE (comboText, nullptr);
        EXPECT_EQ (comboText->findColour (juce::Label::textColourId), theme.text);
    }

    // Cleared after the scope has destroyed the knob and combo and before lnf goes out of scope,
    // so no component still refers to a destroyed look-and-feel.
    parent.setLookAndFeel (nullptr);
}
