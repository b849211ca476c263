#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <optional>

// The checks a state blob from a host goes through before the parameter tree takes it.
namespace SavedState
{
// True when data begins with one complete value tree in the framework's binary format, with
// every count, size and string inside the data and nesting no deeper than a state ever is.
// The framework's reader trusts counts and sizes (a few bytes can ask it for gigabytes, or for
// billions of loop turns) and recurses without limit; it only ever sees blobs that pass this.
bool isWellFormedTree (const void* data, size_t size);

// Removes the root's property and returns it when it is a whole number (stored as an integer)
// from low to high; anything else gives nothing.
std::optional<int> takeWholeNumber (juce::ValueTree& tree, const juce::Identifier& property, int low, int high);

// takeWholeNumber for a program index, 0 to numPrograms - 1.
std::optional<int> takeProgram (juce::ValueTree& tree, const juce::Identifier& property, int numPrograms);

// Prepares a restored tree for AudioProcessorValueTreeState::replaceState, so that the framework
// meets nothing it would read wrongly:
// - a child whose "id" is not a string is removed (the framework turns every id into text,
//   and turning a NaN into text is undefined);
// - a parameter the tree has no child for gets a child holding its current value (the framework
//   would reset it to its default);
// - a "value" that is not a number, or is NaN, is replaced by the current value (the ranges clamp
//   numbers, but not NaN); one beyond the largest float is brought to it (converting it to float
//   would be undefined), and the range clamps it from there.
void prepareRestoredTree (juce::ValueTree& tree, juce::AudioProcessorValueTreeState& parameters);
} // namespace SavedState
