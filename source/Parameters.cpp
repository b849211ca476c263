#include "Parameters.h"

namespace Params
{
namespace
{
    using TextRule = juce::String (*) (float, int);
    using ValueRule = float (*) (const juce::String&);

    struct FloatSpec
    {
        const char* id;   // for operator parameters, the suffix after "op<n>"
        const char* name; // for operator parameters, the suffix after "Op<n>"
        float start, end, interval, skew;
        TextRule text;
        ValueRule value;
    };

    struct OperatorSpec
    {
        FloatSpec spec;
        float defaults[kNumOperators]; // operators 1..4
    };

    // Operator parameters, in layout order. Only ratio and level defaults differ per operator.
    constexpr OperatorSpec kOperatorSpecs[] = {
        { { kRatio, " Ratio", 0.25f, 16.0f, 0.01f, 0.5f, ratioText, plainFromText }, { 1.0f, 1.0f, 2.0f, 3.0f } },
        { { kLevel, " Level", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, { 0.9f, 0.6f, 0.0f, 0.0f } },
        { { kAttack, " Attack", 0.001f, 5.0f, 0.0001f, 0.3f, timeText, timeFromText },
          { 0.005f, 0.005f, 0.005f, 0.005f } },
        { { kDecay, " Decay", 0.001f, 5.0f, 0.0001f, 0.3f, timeText, timeFromText }, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { { kSustain, " Sustain", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText },
          { 0.7f, 0.7f, 0.7f, 0.7f } },
        { { kRelease, " Release", 0.001f, 8.0f, 0.0001f, 0.3f, timeText, timeFromText }, { 0.4f, 0.4f, 0.4f, 0.4f } },
    };

    struct GlobalSpec
    {
        FloatSpec spec;
        float defaultValue;
    };

    // Added after "algo", in this order.
    constexpr GlobalSpec kGlobalSpecs[] = {
        { { kFeedback, "Feedback", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.0f },
        { { kGlide, "Glide", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.0f },
        { { kDrive, "Drive", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.1f },
        { { kVolume, "Volume", -60.0f, 6.0f, 0.1f, 2.5f, decibelText, plainFromText }, -10.0f },
    };

    constexpr int kVersionHint = 1;

    std::unique_ptr<juce::RangedAudioParameter>
        makeFloat (const juce::String& id, const juce::String& name, const FloatSpec& spec, float defaultValue)
    {
        return std::make_unique<juce::AudioParameterFloat> (
            juce::ParameterID { id, kVersionHint },
            name,
            juce::NormalisableRange<float> (spec.start, spec.end, spec.interval, spec.skew),
            defaultValue,
            juce::AudioParameterFloatAttributes().withStringFromValueFunction (spec.text).withValueFromStringFunction (
                spec.value));
    }

    // The truncating rules see values a hair below a whole unit (a 0.5 s default is held as
    // 0.49999997); the 1e-3 nudge keeps those from showing one unit short.
    int truncatedUnits (float value, float unitsPerValue)
    {
        const float units = value * unitsPerValue;
        return static_cast<int> (static_cast<double> (units) + 1.0e-3);
    }
} // namespace

juce::String operatorID (int operatorIndex, const char* suffix)
{
    return "op" + juce::String (operatorIndex + 1) + suffix;
}

juce::StringArray algorithmNames()
{
    return { "Chain",
             "Twin Stack",
             juce::String (juce::CharPointer_UTF8 ("3\xe2\x86\x92"
                                                   "Carrier")),
             "Y-Stack",
             "Parallel",
             "Additive" };
}

juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (int op = 0; op < kNumOperators; ++op)
    {
        const auto namePrefix = "Op" + juce::String (op + 1);

        for (const auto& [spec, defaults] : kOperatorSpecs)
            parameters.push_back (makeFloat (operatorID (op, spec.id), namePrefix + spec.name, spec, defaults[op]));
    }

    parameters.push_back (std::make_unique<juce::AudioParameterChoice> (
        juce::ParameterID { kAlgo, kVersionHint }, "Algorithm", algorithmNames(), 0));

    for (const auto& global : kGlobalSpecs)
        parameters.push_back (makeFloat (global.spec.id, global.spec.name, global.spec, global.defaultValue));

    return { parameters.begin(), parameters.end() };
}

juce::String ratioText (float value, int)
{
    return juce::String (value, 2) + juce::String (juce::CharPointer_UTF8 ("\xc3\x97"));
}

juce::String percentText (float value, int)
{
    return juce::String (truncatedUnits (value, 100.0f)) + " %";
}

juce::String timeText (float value, int)
{
    if (value < 1.0f)
    {
        const int milliseconds = truncatedUnits (value, 1000.0f);

        if (milliseconds < 1000)
            return juce::String (milliseconds) + " ms";
    }

    return juce::String (value, 2) + " s";
}

juce::String decibelText (float value, int)
{
    return juce::String (value, 1) + " dB";
}

float plainFromText (const juce::String& text)
{
    return text.getFloatValue();
}

float timeFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.endsWithIgnoreCase ("ms") ? trimmed.getFloatValue() / 1000.0f : trimmed.getFloatValue();
}

float percentFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    return trimmed.endsWithChar ('%') ? trimmed.getFloatValue() / 100.0f : trimmed.getFloatValue();
}
} // namespace Params
