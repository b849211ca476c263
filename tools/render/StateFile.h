#pragma once

#include <juce_core/juce_core.h>

// Saved plug-in states as files, for --state and --save-state. Reading is stricter than the
// host path: a file that is not a complete "PARAMETERS" tree is an error, not silently ignored.
bool readStateFile (const juce::File& file, juce::MemoryBlock& state, juce::String& error);

// Writes through an AtomicFile, so a failure leaves no partial file.
bool writeStateFile (const juce::File& file, const juce::MemoryBlock& state, juce::String& error);
