#include "Presets.h"
#include "PluginProcessor.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <set>
#include <thread>

namespace
{
struct OperatorRow
{
    float ratio, level, atk, dec, sus, rel;
};

struct BankRow
{
    const char* name;
    OperatorRow ops[4];
    float algo;
    float feedback; // negative: not set
    float drive;
};

// The factory bank as published.
const BankRow kExpected[] = {
    { "E-Piano",
      { { 1, 0.9f, 0.002f, 1.2f, 0, 0.4f },
        { 1, 0.45f, 0.002f, 0.5f, 0, 0.3f },
        { 14, 0.6f, 0.002f, 0.12f, 0, 0.2f },
        { 1, 0.3f, 0.002f, 0.1f, 0, 0.2f } },
      1,
      -1,
      0.12f },
    { "FM Bell",
      { { 1, 0.9f, 0.001f, 2.5f, 0, 2 },
        { 3.5f, 0.7f, 0.001f, 2, 0, 1.5f },
        { 1, 0, 0.01f, 1, 0, 1 },
        { 7, 0.4f, 0.001f, 1.5f, 0, 1 } },
      0,
      -1,
      0.08f },
    { "FM Bass",
      { { 1, 0.95f, 0.002f, 0.4f, 0.6f, 0.15f },
        { 1, 0.55f, 0.002f, 0.25f, 0.2f, 0.15f },
        { 2, 0, 0.01f, 0.3f, 0, 0.2f },
        { 1, 0, 0.01f, 0.3f, 0, 0.2f } },
      0,
      -1,
      0.3f },
    { "Glass Pad",
      { { 1, 0.8f, 0.6f, 1.5f, 0.8f, 1.8f },
        { 2, 0.35f, 0.8f, 1.5f, 0.6f, 1.8f },
        { 3, 0.5f, 0.9f, 1.5f, 0.7f, 2 },
        { 4, 0.25f, 1, 1.5f, 0.5f, 2 } },
      4,
      -1,
      0.1f },
    { "Metallic Stab",
      { { 1, 0.9f, 0.001f, 0.5f, 0, 0.3f },
        { 1.41f, 0.7f, 0.001f, 0.4f, 0, 0.3f },
        { 3.14f, 0.6f, 0.001f, 0.35f, 0, 0.25f },
        { 5, 0.5f, 0.001f, 0.3f, 0, 0.2f } },
      2,
      0.3f,
      0.2f },
    { "Additive Organ",
      { { 1, 0.7f, 0.005f, 0.5f, 1, 0.2f },
        { 2, 0.5f, 0.005f, 0.5f, 1, 0.2f },
        { 3, 0.35f, 0.005f, 0.5f, 1, 0.2f },
        { 4, 0.25f, 0.005f, 0.5f, 1, 0.2f } },
      5,
      -1,
      0.1f },
};

std::vector<std::pair<juce::String, float>> expectedValues (const BankRow& row)
{
    std::vector<std::pair<juce::String, float>> values;
    const char* suffixes[] = { "_ratio", "_level", "_atk", "_dec", "_sus", "_rel" };
    for (int o = 0; o < 4; ++o)
    {
        const auto& r = row.ops[o];
        const float settings[] = { r.ratio, r.level, r.atk, r.dec, r.sus, r.rel };
        for (int k = 0; k < 6; ++k)
            values.emplace_back ("op" + juce::String (o + 1) + suffixes[k], settings[k]);
    }
    values.emplace_back ("algo", row.algo);
    if (row.feedback >= 0)
        values.emplace_back ("feedback", row.feedback);
    values.emplace_back ("drive", row.drive);
    return values;
}

} // namespace

TEST (FactoryBank, HoldsTheSixPresetsInOrderWithTheirValues)
{
    const auto& bank = Presets::getFactoryPresets();
    ASSERT_EQ (bank.size(), 6u);

    for (size_t i = 0; i < bank.size(); ++i)
    {
        SCOPED_TRACE (kExpected[i].name);
        EXPECT_EQ (bank[i].name, juce::String (kExpected[i].name));
        EXPECT_EQ (bank[i].values, expectedValues (kExpected[i]));
        EXPECT_EQ (bank[i].values.size(), i == 4 ? 27u : 26u);
    }
}

TEST (FactoryBank, EveryValueLiesInsideItsParametersRange)
{
    QuorProcessor processor;
    for (const auto& preset : Presets::getFactoryPresets())
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << preset.name << " " << id;
        }
}

// The bank is built on first use, which a host may make from several threads at once (the
// message thread listing programs while the audio thread applies one): each of them must see the
// whole bank, never a half-built one. Each test runs in its own process, so this is the first use;
// under ThreadSanitizer a lazy fill without synchronisation is also reported as a race.
TEST (FactoryBank, EveryThreadSeesTheWholeBankOnFirstUseAtOnce)
{
    constexpr int kThreads = 8;
    std::atomic<int> waiting { kThreads };
    std::atomic<int> whole { 0 };
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back (
            [&]
            {
                waiting.fetch_sub (1);
                while (waiting.load() > 0)
                    std::this_thread::yield();

                const auto& bank = Presets::getFactoryPresets();
                bool same = bank.size() == std::size (kExpected);
                for (size_t i = 0; same && i < bank.size(); ++i)
                    same = bank[i].name == juce::String (kExpected[i].name)
                           && bank[i].values == expectedValues (kExpected[i]);
                whole += same ? 1 : 0;
            });
    for (auto& thread : threads)
        thread.join();

    EXPECT_EQ (whole.load(), kThreads);
}

TEST (Programs, AreTheFactoryPresetsByNumberAndName)
{
    QuorProcessor processor;
    ASSERT_EQ (processor.getNumPrograms(), 6);
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ (processor.getProgramName (i), juce::String (kExpected[i].name));

    EXPECT_EQ (processor.getProgramName (-1), juce::String());
    EXPECT_EQ (processor.getProgramName (6), juce::String());
    EXPECT_EQ (processor.getCurrentProgram(), 0) << "a fresh instance reports program 0";

    processor.changeProgramName (2, "Renamed");
    EXPECT_EQ (processor.getProgramName (2), juce::String ("FM Bass"));
}

TEST (Programs, SelectingOneSetsItsValuesAsIfEachKnobWereTurned)
{
    for (int i = 0; i < 6; ++i)
    {
        SCOPED_TRACE (kExpected[i].name);
        QuorProcessor processor;
        processor.setCurrentProgram (i);
        EXPECT_EQ (processor.getCurrentProgram(), i);

        for (const auto& [id, value] : expectedValues (kExpected[i]))
        {
            auto* parameter = processor.apvts.getParameter (id);
            EXPECT_NEAR (test::raw (processor, id.toRawUTF8()),
                         parameter->convertFrom0to1 (parameter->convertTo0to1 (value)),
                         1.0e-6f)
                << id;
            EXPECT_NEAR (test::raw (processor, id.toRawUTF8()), value, 1.0e-4f) << id;
        }
    }
}

TEST (Programs, NeverMoveGlideOrVolumeAndKeepFeedbackWhereOnlyOneSetsIt)
{
    QuorProcessor processor;
    test::setPlain (processor, "glide", 0.42f);
    test::setPlain (processor, "volume", -20.0f);
    const float glide = test::raw (processor, "glide"), volume = test::raw (processor, "volume");

    processor.setCurrentProgram (4); // "Metallic Stab" sets feedback 0.3
    for (const int program : { 0, 1, 2, 3, 5 })
    {
        processor.setCurrentProgram (program);
        EXPECT_FLOAT_EQ (test::raw (processor, "feedback"), 0.3f) << program;
        EXPECT_EQ (test::raw (processor, "glide"), glide);
        EXPECT_EQ (test::raw (processor, "volume"), volume);
    }
}

TEST (Programs, OutOfRangeIndicesChangeNothing)
{
    QuorProcessor processor;
    processor.setCurrentProgram (3);
    test::setPlain (processor, "op1_level", 0.123f);

    juce::MemoryBlock before, after;
    processor.getStateInformation (before);
    for (const int index : { -1, 6, 1000, std::numeric_limits<int>::min() })
        processor.setCurrentProgram (index);
    processor.getStateInformation (after);

    EXPECT_EQ (processor.getCurrentProgram(), 3);
    EXPECT_EQ (before, after);
}

TEST (Programs, TellTheHostAboutEveryValueTheyWrite)
{
    struct Counter final : juce::AudioProcessorListener
    {
        std::set<int> indices;
        void audioProcessorParameterChanged (juce::AudioProcessor*, int index, float) override
        {
            indices.insert (index);
        }
        void audioProcessorChanged (juce::AudioProcessor*, const ChangeDetails&) override {}
    } counter;

    QuorProcessor processor;
    processor.addListener (&counter);
    processor.setCurrentProgram (1);
    processor.removeListener (&counter);

    for (const auto& [id, value] : Presets::getFactoryPresets()[1].values)
    {
        const int index = processor.apvts.getParameter (id)->getParameterIndex();
        EXPECT_TRUE (counter.indices.count (index)) << id;
    }
    EXPECT_EQ (counter.indices.size(), 26u);
}
