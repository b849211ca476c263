/*
 * Checks the synth's parameter layout against a hand-written table of 28 float rows plus the
 * choice "algo": their host order, IDs, names, ranges, defaults and the text each shows. It also
 * checks that the Params table, used by renders that have no plug-in instance, holds bit for bit
 * what the framework's parameters hold after any host write. The ParameterLayout fixture builds a
 * fresh QuorProcessor for each test and sets plain values through the same normalised path hosts
 * use. Text rules are tested directly with worked values, and as round trips through getText and
 * getValueForText.
 */
#include "Parameters.h"
#include "OfflineRender.h"
#include "PluginProcessor.h"

#include <gtest/gtest.h>

#include <set>

namespace
{
// One expected float parameter. Its range fields are compared exactly with the NormalisableRange,
// and defaultText is read as UTF-8.
struct FloatRow
{
    const char* id;
    const char* name;
    float start, end, interval, skew, defaultValue;
    const char* defaultText;
};

// The layout, in host order (the choice "algo" sits between op4_rel and feedback).
const FloatRow kFloatRows[] = {
    { "op1_ratio", "Op1 Ratio", 0.25f, 16.0f, 0.01f, 0.5f, 1.0f, "1.00\xc3\x97" },
    { "op1_level", "Op1 Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.9f, "90 %" },
    { "op1_atk", "Op1 Attack", 0.001f, 5.0f, 0.0001f, 0.3f, 0.005f, "5 ms" },
    { "op1_dec", "Op1 Decay", 0.001f, 5.0f, 0.0001f, 0.3f, 0.5f, "500 ms" },
    { "op1_sus", "Op1 Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, "70 %" },
    { "op1_rel", "Op1 Release", 0.001f, 8.0f, 0.0001f, 0.3f, 0.4f, "400 ms" },
    { "op2_ratio", "Op2 Ratio", 0.25f, 16.0f, 0.01f, 0.5f, 1.0f, "1.00\xc3\x97" },
    { "op2_level", "Op2 Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.6f, "60 %" },
    { "op2_atk", "Op2 Attack", 0.001f, 5.0f, 0.0001f, 0.3f, 0.005f, "5 ms" },
    { "op2_dec", "Op2 Decay", 0.001f, 5.0f, 0.0001f, 0.3f, 0.5f, "500 ms" },
    { "op2_sus", "Op2 Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, "70 %" },
    { "op2_rel", "Op2 Release", 0.001f, 8.0f, 0.0001f, 0.3f, 0.4f, "400 ms" },
    { "op3_ratio", "Op3 Ratio", 0.25f, 16.0f, 0.01f, 0.5f, 2.0f, "2.00\xc3\x97" },
    { "op3_level", "Op3 Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
    { "op3_atk", "Op3 Attack", 0.001f, 5.0f, 0.0001f, 0.3f, 0.005f, "5 ms" },
    { "op3_dec", "Op3 Decay", 0.001f, 5.0f, 0.0001f, 0.3f, 0.5f, "500 ms" },
    { "op3_sus", "Op3 Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, "70 %" },
    { "op3_rel", "Op3 Release", 0.001f, 8.0f, 0.0001f, 0.3f, 0.4f, "400 ms" },
    { "op4_ratio", "Op4 Ratio", 0.25f, 16.0f, 0.01f, 0.5f, 3.0f, "3.00\xc3\x97" },
    { "op4_level", "Op4 Level", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
    { "op4_atk", "Op4 Attack", 0.001f, 5.0f, 0.0001f, 0.3f, 0.005f, "5 ms" },
    { "op4_dec", "Op4 Decay", 0.001f, 5.0f, 0.0001f, 0.3f, 0.5f, "500 ms" },
    { "op4_sus", "Op4 Sustain", 0.0f, 1.0f, 0.001f, 1.0f, 0.7f, "70 %" },
    { "op4_rel", "Op4 Release", 0.001f, 8.0f, 0.0001f, 0.3f, 0.4f, "400 ms" },
    { "feedback", "Feedback", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
    { "glide", "Glide", 0.0f, 1.0f, 0.001f, 1.0f, 0.0f, "0 %" },
    { "drive", "Drive", 0.0f, 1.0f, 0.001f, 1.0f, 0.1f, "10 %" },
    { "volume", "Volume", -60.0f, 6.0f, 0.1f, 2.5f, -10.0f, "-10.0 dB" },
};

// The literals hold raw UTF-8 bytes. Building through CharPointer_UTF8 makes juce::String decode
// them, instead of taking each byte as a character.
juce::String utf8 (const char* text)
{
    return juce::String (juce::CharPointer_UTF8 (text));
}

class ParameterLayout : public testing::Test
{
protected:
    // Each test gets its own processor, so values set in one test never carry over into another.
    QuorProcessor processor;

    juce::RangedAudioParameter& parameter (const char* id)
    {
        auto* p = processor.apvts.getParameter (id);
        EXPECT_NE (p, nullptr) << id;
        return *p;
    }

    // Sets a plain value the way hosts and presets do, and returns what the parameter holds.
    float setPlain (const char* id, float value)
    {
        auto& p = parameter (id);
        // The plain value is turned into 0..1 and back by the parameter itself, so clamping and
        // snapping to the interval happen as they do for hosts. The raw atomic then shows what the
        // audio code reads.
        p.setValueNotifyingHost (p.convertTo0to1 (value));
        return processor.apvts.getRawParameterValue (id)->load();
    }
};
} // namespace

TEST_F (ParameterLayout, HasTheTwentyNineParametersInHostOrderWithVersionHintOne)
{
    const auto& parameters = processor.getParameters();
    ASSERT_EQ (parameters.size(), 29);

    std::set<juce::String> ids;
    int floatRow = 0;
    for (int i = 0; i < parameters.size(); ++i)
    {
        auto* p = dynamic_cast<juce::RangedAudioParameter*> (parameters[i]);
        ASSERT_NE (p, nullptr);
        EXPECT_EQ (p->getVersionHint(), 1) << p->getParameterID();
        ids.insert (p->getParameterID());

        // Index 24 is "algo", which has no row in kFloatRows, so after it floatRow trails i by
        // one: i = 25 reads row 24, "feedback".
        const char* expectedID = i == 24 ? "algo" : kFloatRows[floatRow++].id;
        EXPECT_EQ (p->getParameterID(), juce::String (expectedID)) << "position " << i;
    }
    // 29 distinct IDs in the set confirm that no ID repeats.
    EXPECT_EQ (ids.size(), 29u);
}

TEST_F (ParameterLayout, FloatParametersHaveTheirNamesRangesDefaultsAndDefaultTexts)
{
    for (const auto& row : kFloatRows)
    {
        SCOPED_TRACE (row.id);
        juce::RangedAudioParameter* p = &parameter (row.id);
        ASSERT_NE (dynamic_cast<juce::AudioParameterFloat*> (p), nullptr);

        EXPECT_EQ (p->getName (64), juce::String (row.name));
        const auto& range = p->getNormalisableRange();
        EXPECT_EQ (range.start, row.start);
        EXPECT_EQ (range.end, row.end);
        EXPECT_EQ (range.interval, row.interval);
        EXPECT_EQ (range.skew, row.skew);
        EXPECT_FALSE (range.symmetricSkew);

        // The default is checked both through the normalised default and through the raw atomic,
        // so both directions of conversion agree to within 1e-6.
        EXPECT_NEAR (p->convertFrom0to1 (p->getDefaultValue()), row.defaultValue, 1.0e-6f);
        EXPECT_NEAR (processor.apvts.getRawParameterValue (row.id)->load(), row.defaultValue, 1.0e-6f);
        EXPECT_EQ (p->getText (p->getDefaultValue(), 64), utf8 (row.defaultText));
        EXPECT_EQ (p->getCurrentValueAsText(), utf8 (row.defaultText));
        EXPECT_EQ (p->getLabel(), juce::String());
        EXPECT_TRUE (p->isAutomatable());
    }
}

TEST_F (ParameterLayout, AlgorithmIsAChoiceOfSixDefaultingToChain)
{
    auto* algo = dynamic_cast<juce::AudioParameterChoice*> (&parameter ("algo"));
    ASSERT_NE (algo, nullptr);
    EXPECT_EQ (algo->getName (64), juce::String ("Algorithm"));

    const juce::StringArray expected { "Chain",
                                       "Twin Stack",
                                       utf8 ("3\xe2\x86\x92"
                                             "Carrier"),
                                       "Y-Stack",
                                       "Parallel",
                                       "Additive" };
    EXPECT_EQ (algo->choices, expected);
    EXPECT_EQ (algo->getIndex(), 0);
    EXPECT_EQ (algo->getCurrentValueAsText(), juce::String ("Chain"));
    // 1 byte for "3", 3 for the arrow, 7 for "Carrier" and 1 for the terminator that sizeInBytes
    // counts gives 12.
    EXPECT_EQ (algo->choices[2].toUTF8().sizeInBytes(), 12u) << "the arrow is U+2192, three bytes of UTF-8";
}

TEST_F (ParameterLayout, AlgorithmRawValueIsAlwaysAWholeIndex)
{
    auto& algo = parameter ("algo");
    juce::Random random (7);

    for (int i = 0; i < 200; ++i)
    {
        // Any normalised value must land on a whole index from 0 to 5.
        algo.setValueNotifyingHost (random.nextFloat());
        const float raw = processor.apvts.getRawParameterValue ("algo")->load();
        EXPECT_EQ (raw, std::floor (raw));
        EXPECT_GE (raw, 0.0f);
        EXPECT_LE (raw, 5.0f);
    }
}

TEST_F (ParameterLayout, TheTableHoldsWhatTheTreeHoldsBitForBit)
{
    // What renders without a plug-in instance applies values through the table; it must hold
    // exactly what the framework's parameters hold: at the start, and after a host sets any
    // plain value (in range, between steps, beyond either end, at the edges).
    const auto defaults = Params::heldDefaults();
    // heldDefaults is indexed in the same order as table().
    for (size_t i = 0; i < Params::table().size(); ++i)
    {
        const auto& spec = Params::table()[i];
        EXPECT_EQ (processor.apvts.getRawParameterValue (spec.id)->load(), defaults[i]) << spec.id;
    }

    juce::Random random (2024);
    for (const auto& spec : Params::table())
    {
        const auto& range = spec.range;
        const float span = range.end - range.start;
        // Both ends, one full span beyond each end, and the default.
        std::vector<float> plains { range.start, range.end, range.start - span, range.end + span, spec.defaultValue };
        for (int i = 0; i < 300; ++i)
            plains.push_back (range.start - 0.1f * span + random.nextFloat() * 1.2f * span);
        for (int i = 0; i < 50; ++i) // half-way between two steps
            plains.push_back (range.start + range.interval * ((float) random.nextInt (1000) + 0.5f));

        for (const float plain : plains)
        {
            const float held = setPlain (spec.id.toRawUTF8(), plain);
            // Exact float equality is required. ASSERT stops at the first mismatch, so one wrong
            // rule does not report hundreds of lines.
            ASSERT_EQ (held, Params::heldAfterSetting (spec, plain)) << spec.id << " set to " << plain;
        }
    }
}

TEST_F (ParameterLayout, EveryParameterIsOneTheTestsFuzzersAndBenchmarkAutomate)
{
    // They automate the table's parameters by ID; a parameter outside it would escape them.
    std::set<juce::String> automated;
    // Each processor parameter must appear exactly once, and the equal sizes rule out extra IDs.
    for (auto* parameter : automatableParameters (processor))
        automated.insert (parameter->getParameterID());

    for (auto* parameter : processor.getParameters())
        EXPECT_EQ (automated.count (dynamic_cast<juce::RangedAudioParameter&> (*parameter).getParameterID()), 1u)
            << parameter->getName (64);
    EXPECT_EQ (automated.size(), (size_t) processor.getParameters().size());
}

namespace
{
struct TextCase
{
    // Takes the plain value and an int; every case below passes 3.
    juce::String (*rule) (float, int);
    float value;
    const char* text;
};

// Percent drops the fraction, so 0.999 shows 99, yet 0.29 must still read 29. Below 1 s, time
// shows whole milliseconds (0.9999 gives 999 ms); from 1 s it shows seconds with two decimals.
const TextCase kTextCases[] = {
    { Params::ratioText, 1.0f, "1.00\xc3\x97" },
    { Params::ratioText, 16.0f, "16.00\xc3\x97" },
    { Params::ratioText, 0.25f, "0.25\xc3\x97" },
    { Params::percentText, 0.7f, "70 %" },
    { Params::percentText, 0.999f, "99 %" },
    { Params::percentText, 0.001f, "0 %" },
    { Params::percentText, 1.0f, "100 %" },
    { Params::percentText, 0.0f, "0 %" },
    { Params::percentText, 0.29f, "29 %" },
    { Params::timeText, 0.005f, "5 ms" },
    { Params::timeText, 0.0123f, "12 ms" },
    { Params::timeText, 0.001f, "1 ms" },
    { Params::timeText, 0.9999f, "999 ms" },
    { Params::timeText, 1.0f, "1.00 s" },
    { Params::timeText, 1.5f, "1.50 s" },
    { Params::timeText, 8.0f, "8.00 s" },
    // Values the framework's snapping holds a hair below a whole millisecond.
    { Params::timeText, 0.49999997f, "500 ms" },
    { Params::timeText, 0.39999998f, "400 ms" },
    { Params::timeText, 0.99999994f, "1.00 s" },
    { Params::decibelText, -10.0f, "-10.0 dB" },
    { Params::decibelText, 6.0f, "6.0 dB" },
    { Params::decibelText, -60.0f, "-60.0 dB" },
};
} // namespace

TEST (ParameterTexts, RulesWriteValuesAsDocumented)
{
    for (const auto& c : kTextCases)
        EXPECT_EQ (c.rule (c.value, 3), utf8 (c.text)) << "value " << c.value;
}

TEST_F (ParameterLayout, TimesSetToAWholeSecondReadAsSecondsInTheHostLane)
{
    // The range snaps 1.0 to 0.99999994; the host and the editor must still read "1.00 s".
    setPlain ("op1_dec", 1.0f);
    EXPECT_EQ (parameter ("op1_dec").getCurrentValueAsText(), juce::String ("1.00 s"));
    setPlain ("op1_rel", 0.5f);
    EXPECT_EQ (parameter ("op1_rel").getCurrentValueAsText(), juce::String ("500 ms"));
}

TEST_F (ParameterLayout, TypedTextsReadInTheUnitTheyName)
{
    // What a host or the editor's value box hands back: a shown text, or a plain number.
    const std::tuple<const char*, const char*, float> cases[] = {
        { "op1_atk", "250 ms", 0.25f }, { "op1_atk", " 12 MS ", 0.012f }, { "op1_dec", "1.50 s", 1.5f },
        { "op1_rel", "0.3", 0.3f },     { "op2_level", "50 %", 0.5f },    { "drive", "0.25", 0.25f },
        { "volume", "-3.5 dB", -3.5f }, { "volume", "-3.5", -3.5f },      { "op3_ratio", "1.25\xc3\x97", 1.25f },
        { "feedback", "100 %", 1.0f },
    };

    // getValueForText returns a normalised value, which is turned back into plain units. The cases
    // cover padding, an upper-case unit and bare numbers in the parameter's own unit.
    for (const auto& [id, text, plain] : cases)
    {
        auto& p = parameter (id);
        EXPECT_FLOAT_EQ (p.convertFrom0to1 (p.getValueForText (utf8 (text))), plain) << id << " '" << text << "'";
    }
}

TEST_F (ParameterLayout, EveryShownTextReadsBackAsTheSameText)
{
    // This covers "algo" as well as the float parameters. At each of the six normalised points,
    // text to value to text must give back the same string.
    for (auto* p : processor.getParameters())
        for (const float normalised : { 0.0f, 0.013f, 0.2f, 0.5f, 0.77f, 1.0f })
        {
            const auto shown = p->getText (normalised, 64);
            EXPECT_EQ (p->getText (p->getValueForText (shown), 64), shown) << p->getName (64) << " at " << normalised;
        }
}
