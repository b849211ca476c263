/*
 * Gives the controls their theme colours and draws rotary sliders as a track arc, a value arc with
 * a faint glow, a filled body and a rounded pointer. All sizes scale from the knob's radius and
 * the theme's knobStrokeRatio, and the value arc's end and the pointer share one angle, so they
 * stay aligned.
 */
#include "OxaLookAndFeel.h"

#include "Theme.h"

namespace oxa::ui
{
namespace
{
    constexpr float kMargin = 6.0f;
    constexpr float kBodyInset = 1.7f;      // body radius = r - 1.7 stroke widths
    constexpr float kPointerTop = 0.88f;    // of the body radius
    constexpr float kPointerLength = 0.55f; // of the pointer's top
    constexpr float kPointerHalfWidth = 0.32f;

    // Rounded end caps make both ends of each arc round rather than square.
    juce::PathStrokeType arcStroke (float width)
    {
        return { width, juce::PathStrokeType::curved, juce::PathStrokeType::rounded };
    }
} // namespace

OxaLookAndFeel::OxaLookAndFeel()
{
    const auto& theme = mutableTheme();

    setColour (juce::ResizableWindow::backgroundColourId, theme.background);
    setColour (juce::Slider::textBoxTextColourId, theme.text);
    setColour (juce::Slider::textBoxOutlineColourId, juce::Colours::transparentBlack);
    setColour (juce::Label::textColourId, theme.text);
    setColour (juce::ComboBox::backgroundColourId, theme.background);
    setColour (juce::ComboBox::textColourId, theme.text);
    setColour (juce::ComboBox::outlineColourId, theme.outline);
    setColour (juce::ComboBox::arrowColourId, theme.accent);
    setColour (juce::PopupMenu::backgroundColourId, theme.panel);
    setColour (juce::PopupMenu::highlightedBackgroundColourId, theme.accent.withAlpha ((juce::uint8) 0x40));
    setColour (juce::TextButton::buttonColourId, theme.panel);
    setColour (juce::TextButton::buttonOnColourId, theme.accent);
    setColour (juce::TextButton::textColourOffId, theme.textDim);
    setColour (juce::TextButton::textColourOnId, theme.background);
}

void OxaLookAndFeel::drawRotarySlider (juce::Graphics& g,
                                       int x,
                                       int y,
                                       int width,
                                       int height,
                                       float sliderPos,
                                       float rotaryStartAngle,
                                       float rotaryEndAngle,
                                       juce::Slider&)
{
    const auto& theme = mutableTheme();

    // The knob fits the area less a 6 px margin on each side; the size is clamped to zero so a
    // tiny slider gets a zero radius, not a negative one.
    const juce::Rectangle<float> bounds ((float) x + kMargin,
                                         (float) y + kMargin,
                                         juce::jmax (0.0f, (float) width - 2.0f * kMargin),
                                         juce::jmax (0.0f, (float) height - 2.0f * kMargin));
    const float r = juce::jmin (bounds.getWidth(), bounds.getHeight()) / 2.0f;
    const float cx = bounds.getCentreX(), cy = bounds.getCentreY();
    const float lw = r * theme.knobStrokeRatio;
    // Inset by half a stroke so the arc's outer edge sits on r. For example, with r of 34 and a
    // stroke ratio of 0.1, lw is 3.4 and the arc runs at radius 32.3.
    const float ar = r - lw / 2.0f;

    juce::Path track;
    track.addCentredArc (cx, cy, ar, ar, 0.0f, rotaryStartAngle, rotaryEndAngle, true);
    g.setColour (theme.track);
    g.strokePath (track, arcStroke (lw));

    const float angle = rotaryStartAngle + sliderPos * (rotaryEndAngle - rotaryStartAngle);
    juce::Path value;
    value.addCentredArc (cx, cy, ar, ar, 0.0f, rotaryStartAngle, angle, true);

    // The glow is stroked first at twice the width, so the solid arc drawn over it leaves a
    // half-stroke halo on each side.
    g.setColour (theme.accent.withAlpha ((juce::uint8) 0x40));
    g.strokePath (value, arcStroke (2.0f * lw));
    g.setColour (theme.accent);
    g.strokePath (value, arcStroke (lw));

    // The body stops 0.7 stroke widths inside the track's inner edge (r - lw), leaving a gap
    // between arc and body.
    const float kr = r - kBodyInset * lw;
    const juce::Rectangle<float> body (cx - kr, cy - kr, 2.0f * kr, 2.0f * kr);
    g.setColour (theme.surface.brighter (0.1f));
    g.fillEllipse (body);
    g.setColour (theme.outline);
    g.drawEllipse (body, 1.0f);

    juce::Path pointer;
    const float pointerTop = kPointerTop * kr;
    // Built around the origin pointing up, it runs from 0.88 of the body radius inward for 0.55 of
    // that, is 0.64 stroke widths wide, and has corners of its half-width so both ends are round.
    pointer.addRoundedRectangle (-kPointerHalfWidth * lw,
                                 -pointerTop,
                                 2.0f * kPointerHalfWidth * lw,
                                 kPointerLength * pointerTop,
                                 kPointerHalfWidth * lw,
                                 kPointerHalfWidth * lw,
                                 true,
                                 true,
                                 true,
                                 true);
    // JUCE's rotation turns clockwise from straight up, the same zero and direction addCentredArc
    // uses, so the pointer meets the value arc's end once it is moved to the centre.
    pointer.applyTransform (juce::AffineTransform::rotation (angle).translated (cx, cy));
    g.setColour (theme.accentBright);
    g.fillPath (pointer);
}
} // namespace oxa::ui
