#include "Presets.h"
#include "ParameterTable.h"
#include "PluginProcessor.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <iterator>
#include <set>
#include <thread>

namespace
{
// The names hosts list and projects refer to; the values are pinned by the golden renders.
const char* const kNames[] = { "E-Piano", "FM Bell", "FM Bass", "Glass Pad", "Metallic Stab", "Additive Organ" };
} // namespace

TEST (FactoryBank, HoldsTheSixProgramsInTheirPublishedOrder)
{
    const auto& bank = Presets::getFactoryPresets();
    ASSERT_EQ (bank.size(), std::size (kNames));
    for (size_t i = 0; i < bank.size(); ++i)
        EXPECT_EQ (bank[i].name, juce::String (kNames[i]));
}

TEST (FactoryBank, EveryValueLiesInsideItsParametersRangeOnItsGrid)
{
    // A value outside the range or between two steps would be moved when the program applies it:
    // the program would not sound as it was voiced.
    QuorProcessor processor;
    for (const auto& preset : Presets::getFactoryPresets())
    {
        std::set<juce::String> ids;
        for (const auto& [id, value] : preset.values)
        {
            auto* parameter = processor.apvts.getParameter (id);
            ASSERT_NE (parameter, nullptr) << id;
            EXPECT_TRUE (ids.insert (id).second) << preset.name << " sets " << id << " twice";
            const auto& range = parameter->getNormalisableRange();
            EXPECT_TRUE (value >= range.start && value <= range.end) << preset.name << " " << id;
            EXPECT_NEAR (range.snapToLegalValue (value), value, 1.0e-5f * std::max (1.0f, std::abs (value)))
                << preset.name << " " << id;
        }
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

                // Every program named, each setting all four operators, the algorithm and the drive.
                const auto& bank = Presets::getFactoryPresets();
                bool same = bank.size() == std::size (kNames);
                for (size_t i = 0; same && i < bank.size(); ++i)
                    same = bank[i].name == juce::String (kNames[i]) && bank[i].values.size() >= 26
                           && bank[i].values.back().first == Params::kDrive;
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
        EXPECT_EQ (processor.getProgramName (i), juce::String (kNames[i]));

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
        SCOPED_TRACE (kNames[i]);
        QuorProcessor processor;
        processor.setCurrentProgram (i);
        EXPECT_EQ (processor.getCurrentProgram(), i);

        for (const auto& [id, value] : Presets::getFactoryPresets()[(size_t) i].values)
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
