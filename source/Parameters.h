#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

// The plug-in's 29 automatable parameters. Everything reaches a parameter by its string ID;
// the order of the layout is only the order in which hosts list them.
namespace Params
{
constexpr int kNumOperators = 4;

// Per-operator ID suffixes, in layout order: "op<n>" + suffix.
constexpr const char* kRatio = "_ratio";
constexpr const char* kLevel = "_level";
constexpr const char* kAttack = "_atk";
constexpr const char* kDecay = "_dec";
constexpr const char* kSustain = "_sus";
constexpr const char* kRelease = "_rel";

constexpr const char* kAlgo = "algo";
constexpr const char* kFeedback = "feedback";
constexpr const char* kGlide = "glide";
constexpr const char* kDrive = "drive";
constexpr const char* kVolume = "volume";

// "op1_ratio" for (0, kRatio): operatorIndex is 0-based, the ID's number 1-based.
juce::String operatorID (int operatorIndex, const char* suffix);

// "Chain", "Twin Stack", "3→Carrier", "Y-Stack", "Parallel", "Additive".
juce::StringArray algorithmNames();

juce::AudioProcessorValueTreeState::ParameterLayout createLayout();

// Value-to-text rules; all ignore the maximum length.
juce::String ratioText (float value, int maximumLength);   // 1 -> "1.00×"
juce::String percentText (float value, int maximumLength); // 0.7 -> "70 %"
juce::String timeText (float value, int maximumLength);    // 0.0123 -> "12 ms", 1.5 -> "1.50 s"
juce::String decibelText (float value, int maximumLength); // -10 -> "-10.0 dB"

// Text-to-value rules: the number at the start of the text (in the C notation, whatever the
// locale) in plain units, unless the text names the unit the value texts use for it: "250 ms"
// reads as 0.25 s and "50 %" as 0.5, so every text a rule writes reads back as its value.
float timeFromText (const juce::String& text);
float percentFromText (const juce::String& text);
float plainFromText (const juce::String& text); // ratio and decibel texts carry plain numbers
} // namespace Params
