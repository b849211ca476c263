/*
 * Polls one of three published levels every 33 ms, maps it to a 0..1 bar height, eases the bar
 * down and repaints; paint draws the caption at the bottom and the bar rising from the track's
 * foot.
 */
#include "MeterComponent.h"

#include "Theme.h"

#include <cmath>

namespace oxa::ui
{
namespace
{
    constexpr int kTickMs = 33;
    constexpr float kFloorDb = -60.0f;
    constexpr float kLinearFullScale = 18.0f;
    constexpr float kFallPerTick = 0.2f;
    constexpr float kDangerAbove = 0.92f;
    constexpr int kCaptionHeight = 15;
    constexpr float kCorner = 3.0f;
} // namespace

MeterComponent::MeterComponent (const std::atomic<float>* levelValues, int meterMode, juce::String caption)
    : levels (levelValues), mode (meterMode), label (std::move (caption))
{
    startTimer (kTickMs);
}

MeterComponent::~MeterComponent()
{
    // With the timer stopped, no tick can read levels or repaint a meter being destroyed.
    stopTimer();
}

float MeterComponent::displayTarget (float value, int meterMode) noexcept
{
    float t = 0.0f;

    // dB modes, for example: a value of 0.1 is -20 dB, giving (-20 + 60) / 60 ≈ 0.67. Values at or
    // below zero stay 0, and anything above 0 dB clamps to 1.
    if (meterMode == 2)
        t = value / kLinearFullScale;
    else if (value > 0.0f)
        t = (juce::jmax (20.0f * std::log10 (value), kFloorDb) - kFloorDb) / -kFloorDb;

    return juce::jlimit (0.0f, 1.0f, t);
}

float MeterComponent::nextLevel (float current, float target) noexcept
{
    // Falling from 1.0 toward 0, the bar reads 0.8, 0.64, 0.512 on successive ticks, closing the
    // gap geometrically.
    return current < target ? target : current + (target - current) * kFallPerTick;
}

juce::Colour MeterComponent::barColour (float displayLevel, int meterMode)
{
    const auto& theme = mutableTheme();

    if (meterMode == 2)
        return theme.accentDim;
    // In the dB modes, 0.92 is about -4.8 dB.
    if (displayLevel > kDangerAbove)
        return theme.danger;
    return meterMode == 0 ? theme.secondary : theme.accent;
}

void MeterComponent::timerCallback()
{
    // Any mode other than 0 or 2 reads slot 1. A relaxed load is enough because only this one
    // value is read.
    const int slot = mode == 2 ? 2 : (mode == 0 ? 0 : 1);
    level = nextLevel (level, displayTarget (levels[slot].load (std::memory_order_relaxed), mode));
    repaint();
}

void MeterComponent::paint (juce::Graphics& g)
{
    const auto& theme = mutableTheme();
    const int w = getWidth(), h = getHeight();
    const int c = juce::jmin (h, kCaptionHeight);

    g.setColour (theme.textFaint);
    g.setFont (monoFont (theme.fontXS, true));
    g.drawText (label, 0, h - c, w, c, juce::Justification::centred, true);

    const float ww = (float) juce::jmax (0, w - 4);
    const float wh = (float) juce::jmax (0, h - c - 4);
    g.setColour (theme.track);
    g.fillRoundedRectangle (2.0f, 2.0f, ww, wh, kCorner);

    const float filled = level * wh;
    g.setColour (barColour (level, mode));
    g.fillRoundedRectangle (2.0f, 2.0f + wh - filled, ww, juce::jmax (0.0f, filled), kCorner);
}
} // namespace oxa::ui
