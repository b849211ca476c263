/*
 * Builds the parameter table once, from two constant row tables plus the algorithm choice. It also
 * repeats the framework's snap-and-normalise arithmetic, so callers can predict the plain value a
 * tree parameter holds without creating one. Operator rows expand once per operator, with an
 * "op<n>" ID prefix and an "Op<n>" name prefix. The global rows follow "algo". find, voiceSettings
 * and heldDefaults all rely on table order, so any values vector must match table() entry for
 * entry.
 */
#include "ParameterTable.h"

#include "engine/Routing.h"

#include <algorithm>

namespace Params
{
namespace
{
    struct FloatRow
    {
        const char* id;   // for operator parameters, the suffix after "op<n>"
        const char* name; // for operator parameters, the suffix after "Op<n>"
        float start, end, interval, skew;
        TextRule text;
        ValueRule value;
    };

    struct OperatorRow
    {
        FloatRow row;
        // Indexed by the 0-based operator index in buildTable, so the third operator (index 2)
        // gets a ratio default of 2.0 and a level default of 0.0.
        float defaults[engine::kNumOperators]; // operators 1..4
    };

    // Operator parameters, in layout order. Only ratio and level defaults differ per operator.
    constexpr OperatorRow kOperatorRows[] = {
        { { kRatio, " Ratio", 0.25f, 16.0f, 0.01f, 0.5f, ratioText, plainFromText }, { 1.0f, 1.0f, 2.0f, 3.0f } },
        { { kLevel, " Level", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, { 0.9f, 0.6f, 0.0f, 0.0f } },
        { { kAttack, " Attack", 0.001f, 5.0f, 0.0001f, 0.3f, timeText, timeFromText },
          { 0.005f, 0.005f, 0.005f, 0.005f } },
        { { kDecay, " Decay", 0.001f, 5.0f, 0.0001f, 0.3f, timeText, timeFromText }, { 0.5f, 0.5f, 0.5f, 0.5f } },
        { { kSustain, " Sustain", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText },
          { 0.7f, 0.7f, 0.7f, 0.7f } },
        { { kRelease, " Release", 0.001f, 8.0f, 0.0001f, 0.3f, timeText, timeFromText }, { 0.4f, 0.4f, 0.4f, 0.4f } },
    };

    struct GlobalRow
    {
        FloatRow row;
        float defaultValue;
    };

    // Added after "algo", in this order.
    constexpr GlobalRow kGlobalRows[] = {
        { { kFeedback, "Feedback", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.0f },
        { { kGlide, "Glide", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.0f },
        { { kDrive, "Drive", 0.0f, 1.0f, 0.001f, 1.0f, percentText, percentFromText }, 0.1f },
        { { kVolume, "Volume", -60.0f, 6.0f, 0.1f, 2.5f, decibelText, plainFromText }, -10.0f },
    };

    Spec floatSpec (const juce::String& id, const juce::String& name, const FloatRow& row, float defaultValue)
    {
        Spec spec;
        spec.id = id;
        spec.name = name;
        spec.range = juce::NormalisableRange<float> (row.start, row.end, row.interval, row.skew);
        spec.defaultValue = defaultValue;
        spec.text = row.text;
        spec.value = row.value;
        return spec;
    }

    // The index range juce::AudioParameterChoice builds for its choices, function for function.
    juce::NormalisableRange<float> choiceRange (int numChoices)
    {
        // Maps a normalised v to the index v * end and back, both clamped, and snaps by rounding
        // to the nearest whole index. With 4 choices, end is 3, so 0.5 maps to 1.5 and snaps to 2.
        juce::NormalisableRange<float> range {
            0.0f,
            (float) numChoices - 1.0f,
            [] (float, float end, float v) { return juce::jlimit (0.0f, end, v * end); },
            [] (float, float end, float v) { return juce::jlimit (0.0f, 1.0f, v / end); },
            [] (float start, float end, float v) { return (float) juce::roundToInt (juce::jlimit (start, end, v)); }
        };
        // A step of 1 keeps the interval in line with the rounding snap, so anything that reads
        // the step sees whole indices.
        range.interval = 1.0f;
        return range;
    }

    std::vector<Spec> buildTable()
    {
        std::vector<Spec> specs;

        // The loop is operator-major: all six rows of op1, then all of op2, and so on. This puts
        // the 24 operator parameters ahead of "algo".
        for (int op = 0; op < engine::kNumOperators; ++op)
        {
            const auto namePrefix = "Op" + juce::String (op + 1);
            for (const auto& [row, defaults] : kOperatorRows)
                specs.push_back (floatSpec (operatorID (op, row.id), namePrefix + row.name, row, defaults[op]));
        }

        Spec algo;
        algo.id = kAlgo;
        algo.name = "Algorithm";
        algo.isChoice = true;
        algo.choices = algorithmNames();
        // The range ends at choices.size() - 1, so the indices cover exactly the algorithm names.
        algo.range = choiceRange (algo.choices.size());
        algo.defaultValue = 0.0f;
        specs.push_back (algo);

        for (const auto& global : kGlobalRows)
            specs.push_back (floatSpec (global.row.id, global.row.name, global.row, global.defaultValue));

        return specs;
    }

    // The framework's RangedAudioParameter::convertTo0to1 and convertFrom0to1.
    float toNormalised (const Spec& spec, float plain)
    {
        // Snaps before normalising, so a plain value outside the range or between steps is first
        // clamped and rounded to its step.
        return spec.range.convertTo0to1 (spec.range.snapToLegalValue (plain));
    }

    float fromNormalised (const Spec& spec, float normalised)
    {
        // The normalised input is clamped to 0..1 before conversion, and the plain result is
        // snapped again.
        return spec.range.snapToLegalValue (spec.range.convertFrom0to1 (juce::jlimit (0.0f, 1.0f, normalised)));
    }

    // The truncating rules see values a hair below a whole unit (a 0.5 s default is held as
    // 0.49999997); the 1e-3 nudge keeps those from showing one unit short.
    int truncatedUnits (float value, float unitsPerValue)
    {
        const float units = value * unitsPerValue;
        // The cast truncates toward zero. For example, 0.49999997 * 1000 = 499.99997, and adding
        // 0.001 gives 500.00097, which shows as 500 rather than 499.
        return static_cast<int> (static_cast<double> (units) + 1.0e-3);
    }
} // namespace

juce::String operatorID (int operatorIndex, const char* suffix)
{
    return "op" + juce::String (operatorIndex + 1) + suffix;
}

juce::StringArray algorithmNames()
{
    juce::StringArray names;
    for (const auto& algorithm : engine::kAlgorithms)
        names.add (juce::String (juce::CharPointer_UTF8 (algorithm.name)));
    return names;
}

const std::vector<Spec>& table()
{
    // A function-local static, so the table is built on the first call only; later calls return
    // the same vector.
    static const std::vector<Spec> specs = buildTable();
    return specs;
}

const Spec* find (const juce::String& id)
{
    const auto& specs = table();
    // A linear search by exact ID. The IDs built above are all distinct, so at most one entry
    // matches.
    const auto found = std::find_if (specs.begin(), specs.end(), [&id] (const Spec& spec) { return spec.id == id; });
    return found != specs.end() ? &*found : nullptr;
}

// setValueNotifyingHost (n) stores convertFrom0to1 (n) in the parameter; the tree's raw value is
// then convertFrom0to1 (getValue()), getValue() being convertTo0to1 of what the parameter holds.
float heldAfterSetting (const Spec& spec, float plain)
{
    // The first pass models the host's set: snap, normalise, convert back, and store. The second
    // pass models the tree's read of getValue() and its conversion back, where float rounding can
    // move the value again.
    const float stored = fromNormalised (spec, toNormalised (spec, plain));
    return fromNormalised (spec, toNormalised (spec, stored));
}

// The tree starts a parameter's raw value unsnapped, at the range's convertFrom0to1 of the
// normalised default; then, as it connects the parameter to the state's child, it sets the
// snapped default (convertFrom0to1 of the same), as a host would, if that differs.
float heldDefault (const Spec& spec)
{
    const float normalisedDefault = toNormalised (spec, spec.defaultValue);
    const float unsnapped = spec.range.convertFrom0to1 (normalisedDefault);
    const float snapped = fromNormalised (spec, normalisedDefault);
    // If snapping leaves the default unchanged, the tree keeps the unsnapped value. Otherwise the
    // held value is what setting the snapped default produces through both passes.
    return snapped == unsnapped ? unsnapped : heldAfterSetting (spec, snapped);
}

std::vector<float> heldDefaults()
{
    std::vector<float> values;
    for (const auto& spec : table())
        values.push_back (heldDefault (spec));
    return values;
}

engine::VoiceSettings voiceSettings (const std::vector<float>& values)
{
    const auto& specs = table();
    const auto valueOf = [&] (const juce::String& id)
    {
        const auto* spec = find (id);
        jassert (spec != nullptr && values.size() == specs.size());
        // The table index comes from the pointer difference between the found Spec and the table's
        // start, which is why values must be in table order and of the same length.
        return values[(size_t) (spec - specs.data())];
    };

    engine::VoiceSettings settings;
    for (int o = 0; o < engine::kNumOperators; ++o)
    {
        const auto i = (size_t) o;
        settings.ratio[i] = valueOf (operatorID (o, kRatio));
        settings.level[i] = valueOf (operatorID (o, kLevel));
        settings.envelopes[i] = { valueOf (operatorID (o, kAttack)),
                                  valueOf (operatorID (o, kDecay)),
                                  valueOf (operatorID (o, kSustain)),
                                  valueOf (operatorID (o, kRelease)) };
    }
    // Truncates the float index toward zero and then clamps it, so 2.7 gives algorithm 2 and a
    // negative value gives 0.
    settings.algorithm = std::clamp (static_cast<int> (valueOf (kAlgo)), 0, engine::kNumAlgorithms - 1);
    settings.feedback = valueOf (kFeedback);
    settings.glide = valueOf (kGlide);
    return settings;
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
        // A value just under one second can truncate to 1000. For example, 0.9999999 gives
        // 999.9999 + 0.001, which is 1000. The check below then lets it fall through to "1.00 s"
        // rather than "1000 ms".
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
    // A trailing "ms" in any case divides by 1000, so "250 ms" gives 0.25. Any other text,
    // including a trailing "s", is read as seconds.
    return trimmed.endsWithIgnoreCase ("ms") ? trimmed.getFloatValue() / 1000.0f : trimmed.getFloatValue();
}

float percentFromText (const juce::String& text)
{
    const auto trimmed = text.trim();
    // Only a trailing '%' triggers the divide, so "50 %" gives 0.5 while a bare "0.5" is already
    // read as a plain value.
    return trimmed.endsWithChar ('%') ? trimmed.getFloatValue() / 100.0f : trimmed.getFloatValue();
}
} // namespace Params
