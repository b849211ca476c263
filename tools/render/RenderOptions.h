#pragma once

#include "CommandLine.h"

#include <optional>
#include <vector>

// The command line of quor-render.
struct RenderOptions
{
    std::optional<juce::File> midiFile; // none: the built-in demo phrase
    juce::File outFile;
    double sampleRate = 48000.0;
    int blockSize = 512;
    int numChannels = 2;
    std::optional<juce::File> stateFile;     // --state: restored first
    std::optional<int> program;              // --program: applied after --state, before the --sets
    std::vector<Setting> settings;           // --set ID=VALUE, in order
    std::optional<juce::File> saveStateFile; // --save-state: written after all settings, before rendering
    double tailSeconds = 3.0;
    std::optional<int> oversample; // --oversample: after the settings; without it the state's (1 if none)
    bool listParameters = false;
    bool quiet = false;
};

struct ParsedOptions
{
    RenderOptions options;
    juce::String error;   // empty when the command line was understood
    juce::String message; // --help's or --version's text, when one of them was asked for
};

// Parses the arguments after the program name. Relative paths resolve against workingDirectory.
ParsedOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory);
