#pragma once

#include "engine/VoiceSettings.h"

#include <juce_core/juce_core.h>

#include <vector>

// The plug-in's 29 automatable parameters as one table: IDs, names, ranges, defaults and texts.
// Everything reaches a parameter by its string ID; the order is only the order in which hosts
// list them. The plug-in's parameter tree is built from this table (Params::createLayout); tools
// that render without a plug-in instance apply values through it exactly as the tree would.
namespace Params
{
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

// The type of the saved state's root: the parameter tree's.
constexpr const char* kStateType = "PARAMETERS";

constexpr int kVersionHint = 1;

// "op1_ratio" for (0, kRatio): operatorIndex is 0-based, the ID's number 1-based.
juce::String operatorID (int operatorIndex, const char* suffix);

// The texts of "algo"'s choices, the names of the routing table's algorithms in index order.
juce::StringArray algorithmNames();

using TextRule = juce::String (*) (float value, int maximumLength);
using ValueRule = float (*) (const juce::String& text);

struct Spec
{
    juce::String id, name;
    bool isChoice = false;
    // The framework's range for the parameter: for a float (start, end, interval, skew); for the
    // choice the index range the framework's choice parameter builds.
    juce::NormalisableRange<float> range;
    float defaultValue = 0.0f; // plain (for the choice, the index)
    TextRule text = nullptr;   // floats only; the choice shows its choice text
    ValueRule value = nullptr; // floats only
    juce::StringArray choices; // the choice only
};

// All parameters in host order, built on first use and never changed.
const std::vector<Spec>& table();

// The parameter with that ID, or nullptr.
const Spec* find (const juce::String& id);

// The plain value a parameter of the tree holds (and the audio thread reads) after a host sets it
// to `plain` with setValueNotifyingHost (convertTo0to1 (plain)): snapped to its step and clamped
// to its range by the framework's arithmetic, bit for bit.
float heldAfterSetting (const Spec& spec, float plain);

// The plain value it holds before anything sets it.
float heldDefault (const Spec& spec);

// Plain values of all parameters in table order, as a fresh instance holds them.
std::vector<float> heldDefaults();

// The voice's settings from plain values in table order (the algorithm clamped to a valid index).
engine::VoiceSettings voiceSettings (const std::vector<float>& values);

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
