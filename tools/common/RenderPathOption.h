#pragma once

#include <juce_core/juce_core.h>

// QUOR_RENDER_PATH in the environment forces the render path of a tool or a test run: "reference"
// or a vector target this build and CPU have ("AVX3", "AVX2", "SCALAR"...). Unset or empty, the
// path is the plug-in's own (vectorised, widest target); the plug-in itself never reads it.
// Returns an empty string, or one line naming the unknown path and the ones there are.
juce::String forceRenderPathFromEnvironment();
