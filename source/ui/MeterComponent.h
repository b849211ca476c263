#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <atomic>

namespace oxa::ui
{
// A small vertical bar meter that polls level values the audio thread publishes, 30 times a
// second, shows one of them on a decibel (or linear) scale with an instant rise and a smoothed
// fall, and turns red near full scale. It only reads.
class MeterComponent : public juce::Component, private juce::Timer
{
public:
    // levels: three values (slots 0, 1, 2) that outlive the meter. mode 0 and 1 show slot 0 or 1
    // from -60 to 0 dB; mode 2 shows slot 2 linearly from 0 to 18.
    MeterComponent (const std::atomic<float>* levels, int mode, juce::String label);
    ~MeterComponent() override;

    void paint (juce::Graphics& g) override;

    // The display height, 0..1, that a slot value maps to in a mode.
    static float displayTarget (float value, int mode) noexcept;

    // One tick of the ballistics: rise at once, fall by 20 % of the remaining gap.
    static float nextLevel (float level, float target) noexcept;

    // The bar's colour for a display level in a mode: red only strictly above 0.92, never in mode 2.
    static juce::Colour barColour (float level, int mode);

    float getLevel() const noexcept { return level; }

private:
    void timerCallback() override;

    const std::atomic<float>* levels;
    int mode;
    juce::String label;
    float level = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
} // namespace oxa::ui
