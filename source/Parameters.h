#pragma once

#include "ParameterTable.h"

#include <juce_audio_processors/juce_audio_processors.h>

namespace Params
{
// The parameter tree's layout, one framework parameter per row of the table, in its order.
juce::AudioProcessorValueTreeState::ParameterLayout createLayout();
} // namespace Params
