#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// One line per parameter, in host order: ID, name, range, default and the default's value text.
juce::String describeParameters (const juce::AudioProcessor& processor);

// One line per factory program: its number and name.
juce::String describePrograms (juce::AudioProcessor& processor);
