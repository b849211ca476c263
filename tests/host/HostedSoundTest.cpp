// The sound through the shipped bundles: a phrase played by a host equals, sample for sample,
// what quor-render makes of the same phrase and settings in process.

#include "HostedPlugin.h"
#include "support/CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

using host::Format;

namespace
{
constexpr int kTicksPerBeat = 960; // at the file's default 120 bpm: 1 tick = 1/1920 s

struct TickEvent
{
    int tick;
    juce::MidiMessage message;
};

// Chords, a bend up and down, the sustain pedal across a note-off, a last note. JUCE 7's VST3 host
// sends the wheel and controllers as parameter changes at the start of their block (the VST3
// wrapper itself would place them at their sample): for it they sit on block starts (ticks that
// are multiples of 512 start a block at every rate and block size used here).
std::vector<TickEvent> phrase (Format format)
{
    using M = juce::MidiMessage;
    const bool onBlockStarts = format == Format::vst3;
    const int wheelUp = onBlockStarts ? 512 : 480, pedalDown = onBlockStarts ? 512 : 700;
    const int wheelDown = onBlockStarts ? 1024 : 1000, pedalUp = onBlockStarts ? 1536 : 1400;
    const int wheelHome = onBlockStarts ? 1536 : 1450;

    std::vector<TickEvent> events { { 0, M::noteOn (1, 48, (juce::uint8) 100) },
                                    { 96, M::noteOn (1, 55, (juce::uint8) 76) },
                                    { 192, M::noteOn (1, 64, (juce::uint8) 127) },
                                    { wheelUp, M::pitchWheel (1, 12000) },
                                    { pedalDown, M::controllerEvent (1, 64, 127) },
                                    { 960, M::noteOff (1, 48) },
                                    { wheelDown, M::pitchWheel (1, 4000) },
                                    { 1200, M::noteOff (1, 55) },
                                    { pedalUp, M::controllerEvent (1, 64, 0) },
                                    { wheelHome, M::pitchWheel (1, 8192) },
                                    { 1600, M::noteOn (1, 72, (juce::uint8) 90) },
                                    { 1900, M::noteOff (1, 72) },
                                    { 1950, M::noteOff (1, 64) } };
    std::stable_sort (events.begin(), events.end(), [] (const auto& a, const auto& b) { return a.tick < b.tick; });
    return events;
}

struct Setting
{
    const char* id;   // for quor-render
    const char* name; // as the host lists it
    double value;
};

struct SoundCase
{
    const char* label;
    const char* program; // nullptr: the defaults
    std::vector<Setting> settings;
    double sampleRate;
    int blockSize;
};

class HostedSound : public testing::TestWithParam<Format>
{
protected:
    host::Host host;
    juce::TemporaryFile scratch { "quor-host-test" };
    juce::File dir;

    void SetUp() override { ASSERT_TRUE ((dir = scratch.getFile()).createDirectory()); }
    void TearDown() override { dir.deleteRecursively(); }

    juce::File writeMidi (const std::vector<TickEvent>& events)
    {
        juce::MidiMessageSequence track;
        for (const auto& event : events)
            track.addEvent (event.message, event.tick);

        juce::MidiFile file;
        file.setTicksPerQuarterNote (kTicksPerBeat);
        file.addTrack (track);

        const auto midi = dir.getChildFile ("phrase.mid");
        juce::FileOutputStream stream (midi);
        EXPECT_TRUE (stream.openedOk() && file.writeTo (stream, 0));
        return midi;
    }

    // quor-render's output for the case, read back exactly.
    juce::AudioBuffer<float> renderInProcess (const SoundCase& c, const juce::File& midi)
    {
        const auto wav = dir.getChildFile (juce::String (c.label) + ".wav");
        juce::StringArray arguments { "--midi",        midi.getFullPathName(),
                                      "--out",         wav.getFullPathName(),
                                      "--sample-rate", juce::String (c.sampleRate),
                                      "--block",       juce::String (c.blockSize),
                                      "--tail",        "0.5",
                                      "--quiet" };
        if (c.program != nullptr)
            arguments.addArray ({ "--program", juce::String (programIndex (c.program)) });
        for (const auto& setting : c.settings)
            arguments.addArray ({ "--set", juce::String (setting.id) + "=" + juce::String (setting.value) });

        const auto run = test::runCommand (QUOR_RENDER_EXE, arguments, dir);
        EXPECT_EQ (run.exitCode, 0) << run.err;

        return host::readWav (wav);
    }

    static int programIndex (const char* name)
    {
        const char* const bank[] = { "E-Piano", "FM Bell", "FM Bass", "Glass Pad", "Metallic Stab", "Additive Organ" };
        for (int i = 0; i < 6; ++i)
            if (juce::String (bank[i]) == name)
                return i;
        return -1;
    }

    // The host applies the case's program and values as a user would, lets the plug-in take
    // them in a block, and starts the render from a fresh prepareToPlay.
    std::unique_ptr<juce::AudioPluginInstance> loadConfigured (const SoundCase& c)
    {
        juce::String error;
        auto plugin = host.load (GetParam(), c.sampleRate, c.blockSize, error);
        if (plugin == nullptr)
        {
            ADD_FAILURE() << error;
            return nullptr;
        }

        if (c.program != nullptr)
        {
            for (int i = 0; i < plugin->getNumPrograms(); ++i)
                if (plugin->getProgramName (i) == c.program)
                    plugin->setCurrentProgram (i);
            settle (*plugin, c);
        }

        for (const auto& setting : c.settings)
        {
            auto* parameter = host::parameterNamed (*plugin, setting.name);
            if (parameter == nullptr)
            {
                ADD_FAILURE() << "no parameter " << setting.name;
                return nullptr;
            }
            parameter->setValueNotifyingHost (parameter->getValueForText (juce::String (setting.value)));
        }
        settle (*plugin, c);
        return plugin;
    }

    static void settle (juce::AudioPluginInstance& plugin, const SoundCase& c)
    {
        host::render (plugin, {}, c.blockSize, c.blockSize, c.sampleRate);
        host::runMessageLoop();
    }

    static std::vector<host::TimedEvent> atSamples (const std::vector<TickEvent>& events, double sampleRate)
    {
        std::vector<host::TimedEvent> timed;
        for (const auto& event : events)
            timed.push_back ({ juce::roundToInt (event.tick * sampleRate / (2.0 * kTicksPerBeat)), event.message });
        return timed;
    }

    // The first sample (from `from` on) where the two differ in any channel, or -1.
    static int firstDifference (const juce::AudioBuffer<float>& a, const juce::AudioBuffer<float>& b, int from = 0)
    {
        for (int n = from; n < a.getNumSamples(); ++n)
            for (int ch = 0; ch < a.getNumChannels(); ++ch)
                if (std::memcmp (a.getReadPointer (ch, n), b.getReadPointer (ch, n), sizeof (float)) != 0)
                    return n;
        return -1;
    }
};
} // namespace

TEST_P (HostedSound, APhrasePlaysBitForBitAsTheRendererPlaysIt)
{
    const SoundCase cases[] = {
        { "defaults", nullptr, {}, 48000.0, 512 },
        { "glass-pad", "Glass Pad", { { "glide", "Glide", 0.3 }, { "volume", "Volume", -3.0 } }, 96000.0, 256 },
        { "stab", "Metallic Stab", { { "drive", "Drive", 0.8 }, { "feedback", "Feedback", 0.9 } }, 48000.0, 100 },
    };
    const auto events = phrase (GetParam());
    const auto midi = writeMidi (events);

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.label);
        const auto expected = renderInProcess (c, midi);
        ASSERT_EQ (expected.getNumChannels(), 2);
        ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.05f);

        auto plugin = loadConfigured (c);
        ASSERT_NE (plugin, nullptr);
        const auto hosted = host::render (
            *plugin, atSamples (events, c.sampleRate), expected.getNumSamples(), c.blockSize, c.sampleRate);

        ASSERT_EQ (hosted.getNumChannels(), 2);
        EXPECT_EQ (firstDifference (hosted, expected), -1);
    }
}

TEST_P (HostedSound, HostAutomationReachesTheSoundInTheBlockItIsSentIn)
{
    // "Volume" automated to -30 dB before block 40: from then on the output ramps for 20 ms and
    // is then exactly the output of a render made at -30 dB throughout.
    constexpr double rate = 48000.0;
    constexpr int blockSize = 512, automatedBlock = 40, rampFrames = 960;
    const SoundCase quiet { "quiet", nullptr, { { "volume", "Volume", -30.0 } }, rate, blockSize };
    const auto events = phrase (GetParam());
    const auto expected = renderInProcess (quiet, writeMidi (events));

    juce::String error;
    auto plugin = host.load (GetParam(), rate, blockSize, error);
    ASSERT_NE (plugin, nullptr) << error;
    auto* volume = host::parameterNamed (*plugin, "Volume");
    ASSERT_NE (volume, nullptr);
    const float target = volume->getValueForText ("-30");

    const auto hosted = host::render (*plugin,
                                      atSamples (events, rate),
                                      expected.getNumSamples(),
                                      blockSize,
                                      rate,
                                      [&] (int start)
                                      {
                                          if (start == automatedBlock * blockSize)
                                              volume->setValueNotifyingHost (target);
                                      });

    const int settled = automatedBlock * blockSize + rampFrames;
    EXPECT_EQ (firstDifference (hosted, expected, settled), -1);
    EXPECT_GT (hosted.getMagnitude (0, 0, automatedBlock * blockSize),
               10.0f * expected.getMagnitude (0, 0, automatedBlock * blockSize))
        << "before the automation the default -10 dB plays";
    EXPECT_NE (std::memcmp (hosted.getReadPointer (0, settled - rampFrames / 2),
                            expected.getReadPointer (0, settled - rampFrames / 2),
                            sizeof (float)),
               0)
        << "mid-ramp";
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostedSound,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& format) { return std::string (host::formatName (format.param)); });
