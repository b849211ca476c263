#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <cfloat>
#include <cmath>

// SmoothedValue::setTargetValue, ignoring a target within floating-point tolerance of the
// present one: |a - b| <= max(FLT_MIN, FLT_EPSILON * max(|a|, |b|)). JUCE 8 does this itself;
// JUCE 7 only ignores an exactly equal target and would restart the ramp on a rounding wobble.
template <typename SmoothedType>
void setSmoothedTarget (SmoothedType& smoothed, float newTarget) noexcept
{
    const float present = smoothed.getTargetValue();
    const float tolerance = std::max (FLT_MIN, FLT_EPSILON * std::max (std::fabs (newTarget), std::fabs (present)));

    if (std::isfinite (newTarget) && std::isfinite (present) && std::fabs (newTarget - present) <= tolerance)
        return;

    smoothed.setTargetValue (newTarget);
}
