#pragma once

#include <juce_core/juce_core.h>

#include <utility>
#include <vector>

// The factory bank: six named, partial settings that serve as the plug-in's programs.
// Program i is element i everywhere (host preset list, setCurrentProgram, the editor's selector).
namespace Presets
{
struct Preset
{
    juce::String name;
    std::vector<std::pair<juce::String, float>> values; // (parameter ID, plain value), applied in order
};

// Built on first use (thread-safe), then never changed; the same object for the life of the process.
const std::vector<Preset>& getFactoryPresets();
} // namespace Presets
