// Golden renders: named cases played through quor-render's own path (program and settings as
// the command line applies them, renderOffline in blocks) and compared bit for bit with the
// results stored in tests/golden. They prove that a change to the engine leaves every sample as
// it was. QUOR_REGENERATE_GOLDEN=1 rewrites the stored results (only for a change of the sound
// made on purpose).

#include "support/RenderHarness.h"

#include "OfflineRender.h"
#include "RenderPathOption.h"
#include "engine/RenderPath.h"
#include "engine/VectorKernels.h"

#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <optional>

namespace
{
using Settings = std::vector<Setting>;
using Automation = std::function<void (juce::AudioProcessor&, int blockIndex)>; // after each block
using EventsFunction = std::function<std::vector<ScheduledEvent> (double sampleRate)>;

// One golden render: by default 0.4 s of stereo at 48 kHz in 512-sample blocks, no program chosen,
// no automation and no oversampling. The name gives both the file and the test name.
struct GoldenCase
{
    const char* name = "";
    double sampleRate = 48000.0;
    int blockSize = 512;
    int channels = 2;
    std::optional<int> program;
    Settings settings;
    EventsFunction events;
    double seconds = 0.4;
    Automation automation;
    int oversample = 1;
};

// Seconds to a sample index, rounded: 0.011 s at 48000 Hz is 528.
int at (double seconds, double sampleRate)
{
    return juce::roundToInt (seconds * sampleRate);
}

// A chord, a third note and their release: the phrase most cases play.
std::vector<ScheduledEvent> chord (double rate)
{
    // At 48 kHz the notes start at samples 0, 528 and 2400 and are released at 10560, 11520 and
    // 12480.
    return { test::noteOn (0, 57, 0.8f),
             test::noteOn (at (0.011, rate), 64, 0.6f),
             test::noteOn (at (0.05, rate), 69, 1.0f),
             test::noteOff (at (0.22, rate), 57),
             test::noteOff (at (0.24, rate), 64),
             test::noteOff (at (0.26, rate), 69) };
}

std::vector<ScheduledEvent> chordWithWheel (double rate)
{
    auto events = chord (rate);
    // 12000 lies above the wheel's centre of 8192, 2000 below it.
    events.push_back (test::pitchWheel (at (0.03, rate), 12000));
    events.push_back (test::pitchWheel (at (0.17, rate), 2000));
    // Stable, so events at the same sample keep their order.
    std::stable_sort (events.begin(), events.end(), [] (auto& a, auto& b) { return a.sample < b.sample; });
    return events;
}

// Every operator sounding and modulating: distinct ratios and levels.
const Settings kAllLevels { { "op1_level", 0.7 }, { "op2_level", 0.5 }, { "op3_level", 0.6 }, { "op4_level", 0.4 },
                            { "op1_ratio", 1.0 }, { "op2_ratio", 2.0 }, { "op3_ratio", 3.0 }, { "op4_ratio", 0.5 },
                            { "op3_rel", 0.05 },  { "op4_dec", 0.1 },   { "op4_sus", 0.3 } };

Settings withAlgorithm (int algorithm, double feedback)
{
    // A copy of kAllLevels with algorithm and feedback appended last.
    auto settings = kAllLevels;
    settings.push_back ({ "algo", (double) algorithm });
    settings.push_back ({ "feedback", feedback });
    return settings;
}

std::vector<GoldenCase> goldenCases()
{
    std::vector<GoldenCase> cases;
    // Returns a reference into the vector, valid only until the next add, so callers set extra
    // fields at once.
    auto add = [&cases] (const char* name, double seconds, EventsFunction events, Settings settings = {}) -> GoldenCase&
    {
        GoldenCase c;
        c.name = name;
        c.seconds = seconds;
        c.events = std::move (events);
        c.settings = std::move (settings);
        return cases.emplace_back (std::move (c));
    };

    const char* programs[] = { "program-e-piano",   "program-fm-bell",       "program-fm-bass",
                               "program-glass-pad", "program-metallic-stab", "program-additive-organ" };
    // Program indices 0 to 5, in the order of the names.
    for (int p = 0; p < 6; ++p)
        add (programs[p], 0.5, chord).program = p;

    const char* algorithms[] = { "algo-chain",   "algo-twin-stack", "algo-3-to-carrier",
                                 "algo-y-stack", "algo-parallel",   "algo-additive" };
    // Algorithms 0 to 5, each with feedback 0.3.
    for (int a = 0; a < 6; ++a)
        add (algorithms[a], 0.35, chord, withAlgorithm (a, 0.3));

    // Algorithm 0 at three feedback amounts.
    add ("feedback-0", 0.3, chord, withAlgorithm (0, 0.0));
    add ("feedback-0.5", 0.3, chord, withAlgorithm (0, 0.5));
    add ("feedback-1", 0.3, chord, withAlgorithm (0, 1.0));

    // The voice that played 60 glides to 72 (a short release frees it before the second note).
    add ("glide",
         0.4,
         [] (double rate)
         {
             // Note 60 ends at 0.08 s and 72 starts at 0.12 s; the 0.01 releases on all four
             // operators free the voice in the gap.
             return std::vector<ScheduledEvent> { test::noteOn (0, 60),
                                                  test::noteOff (at (0.08, rate), 60),
                                                  test::noteOn (at (0.12, rate), 72, 0.7f),
                                                  test::noteOff (at (0.3, rate), 72) };
         },
         { { "glide", 0.5 }, { "op1_rel", 0.01 }, { "op2_rel", 0.01 }, { "op3_rel", 0.01 }, { "op4_rel", 0.01 } });

    add ("bend",
         0.35,
         [] (double rate)
         {
             std::vector<ScheduledEvent> events { test::noteOn (0, 64) };
             for (int step = 1; step < 20; ++step)
                 events.push_back (test::pitchWheel (at (0.012 * step, rate), 8192 + (step % 7 - 3) * 2700));
             events.push_back (test::noteOff (at (0.28, rate), 64));
             return events;
         });

    // Eighteen notes on sixteen voices.
    add ("stealing",
         0.4,
         [] (double rate)
         {
             std::vector<ScheduledEvent> events;
             // Notes 40 to 91 in steps of 3, 8 ms apart, with velocity rising from 0.5 to 0.84;
             // released from 0.2 s on, 5 ms apart.
             for (int n = 0; n < 18; ++n)
                 events.push_back (test::noteOn (at (0.008 * n, rate), 40 + 3 * n, 0.5f + 0.02f * (float) n));
             for (int n = 0; n < 18; ++n)
                 events.push_back (test::noteOff (at (0.2 + 0.005 * n, rate), 40 + 3 * n));
             return events;
         },
         { { "op1_level", 0.3 } })
        .blockSize = 256;

    add ("pedal",
         0.4,
         [] (double rate)
         {
             return std::vector<ScheduledEvent> {
                 test::noteOn (0, 55),
                 { at (0.02, rate), juce::MidiMessage::controllerEvent (1, 64, 127) },
                 test::noteOff (at (0.05, rate), 55),
                 test::noteOn (at (0.1, rate), 62),
                 test::noteOff (at (0.12, rate), 62),
                 { at (0.2, rate), juce::MidiMessage::controllerEvent (1, 64, 0) },
             };
         });

    // The pedal held through "all notes off" and the note's own note-off, then a new note and
    // the pedal up: the framework's pedal handling, as it is.
    add ("pedal-all-notes-off",
         0.4,
         [] (double rate)
         {
             return std::vector<ScheduledEvent> {
                 { 0, juce::MidiMessage::controllerEvent (1, 64, 127) },
                 test::noteOn (at (0.01, rate), 55),
                 test::noteOn (at (0.02, rate), 62),
                 { at (0.08, rate), juce::MidiMessage::allNotesOff (1) },
                 test::noteOff (at (0.12, rate), 55),
                 test::noteOn (at (0.15, rate), 67),
                 test::noteOff (at (0.2, rate), 67),
                 { at (0.25, rate), juce::MidiMessage::controllerEvent (1, 64, 0) },
             };
         });

    // The one mono case, on program 3.
    auto& mono = add ("mono", 0.35, chord);
    mono.channels = 1;
    mono.program = 3;

    const std::pair<const char*, double> rates[] = {
        { "rate-22050", 22050.0 }, { "rate-44100", 44100.0 }, { "rate-48000", 48000.0 }, { "rate-96000", 96000.0 }
    };
    for (const auto& [name, rate] : rates)
        add (name, 0.3, chordWithWheel, withAlgorithm (3, 0.2)).sampleRate = rate;

    const std::pair<const char*, int> blocks[] = {
        { "block-1", 1 }, { "block-17", 17 }, { "block-512", 512 }, { "block-4096", 4096 }
    };
    for (const auto& [name, block] : blocks)
        add (name, 0.3, chordWithWheel, withAlgorithm (1, 0.6)).blockSize = block;

    // Volume, drive, algorithm and an envelope moved between blocks while the chord sounds.
    auto& automation = add ("automation", 0.35, chord, withAlgorithm (0, 0.0));
    automation.blockSize = 480;
    // Called after each block, so a change at block 3 takes effect from block 4, sample 1920 with
    // 480-sample blocks; drive from 2880, algorithm from 4320, sustain from 5280.
    automation.automation = [] (juce::AudioProcessor& processor, int block)
    {
        if (block == 3)
            setPlainParameter (processor, "volume", -20.0);
        if (block == 5)
            setPlainParameter (processor, "drive", 0.9);
        if (block == 8)
            setPlainParameter (processor, "algo", 4.0);
        if (block == 10)
            setPlainParameter (processor, "op1_sus", 0.2);
    };

    // Everything loud: the shaper far into saturation.
    add ("saturated",
         0.2,
         [] (double)
         {
             std::vector<ScheduledEvent> events;
             // Sixteen notes 7 samples apart, 36 to 96 in steps of 4, never released within the
             // 0.2 s.
             for (int n = 0; n < 16; ++n)
                 events.push_back (test::noteOn (n * 7, 36 + 4 * n));
             return events;
         },
         { { "algo", 5 },
           { "op1_level", 1 },
           { "op2_level", 1 },
           { "op3_level", 1 },
           { "op4_level", 1 },
           { "drive", 1 },
           { "volume", 6 } });

    // Oversampled: bright chords high up, where the folded partials were; each factor, both
    // rates, the saturated shaper, a block that does not divide the render.
    auto highChord = [] (double rate)
    {
        // Moves every note up 27 semitones (the chord becomes 84, 91 and 96); wheel events are
        // left as they are.
        auto events = chordWithWheel (rate);
        for (auto& event : events)
            if (event.message.isNoteOnOrOff())
                event.message.setNoteNumber (event.message.getNoteNumber() + 27);
        return events;
    };
    // Name, factor, rate and block size; at 44.1 kHz the 0.3 s render is 13230 samples, not a
    // multiple of 512.
    const std::tuple<const char*, int, double, int> oversampled[] = { { "oversample-2", 2, 48000.0, 512 },
                                                                      { "oversample-4", 4, 48000.0, 300 },
                                                                      { "oversample-8", 8, 44100.0, 512 } };
    for (const auto& [name, factor, rate, block] : oversampled)
    {
        auto& c = add (name, 0.3, highChord, withAlgorithm (0, 0.4));
        c.oversample = factor;
        c.sampleRate = rate;
        c.blockSize = block;
    }
    // Factor 4 at the default rate and block size, without the algorithm settings the other
    // oversampled cases use.
    add ("oversample-4-saturated", 0.2, highChord, { { "op2_level", 1 }, { "drive", 1 }, { "volume", 6 } }).oversample =
        4;

    return cases;
}

juce::AudioBuffer<float> renderCase (const GoldenCase& c)
{
    QuorProcessor processor;
    juce::String error;
    // On failure the case returns an empty buffer, which the loudness assertion then fails.
    if (! setOutputChannels (processor, c.channels)
        || ! applyProgramAndSettings (processor, c.program, c.settings, error))
    {
        ADD_FAILURE() << c.name << ": " << error;
        return {};
    }
    // Set after the program and settings.
    processor.setOversampling (c.oversample);

    const int numSamples = at (c.seconds, c.sampleRate);
    // Sized for exactly the render; each block is copied in at the running offset written.
    juce::AudioBuffer<float> result (c.channels, numSamples);
    int written = 0, block = 0;
    renderOffline (processor,
                   c.events (c.sampleRate),
                   numSamples,
                   c.sampleRate,
                   c.blockSize,
                   [&] (const juce::AudioBuffer<float>& rendered, int length)
                   {
                       // Only the case's own channels are copied, whatever the block holds beyond
                       // them.
                       for (int ch = 0; ch < c.channels; ++ch)
                           result.copyFrom (ch, written, rendered, ch, 0, length);
                       written += length;
                       // Automation runs after the block is stored, so it shapes the blocks that
                       // follow.
                       if (c.automation)
                           c.automation (processor, block);
                       ++block;
                       return true;
                   });
    return result;
}

juce::File goldenFile (const GoldenCase& c)
{
    // The file name is the case name plus ".f32.gz", inside the directory the build defines as
    // QUOR_GOLDEN_DIR.
    return juce::File (juce::CharPointer_UTF8 (QUOR_GOLDEN_DIR)).getChildFile (juce::String (c.name) + ".f32.gz");
}

// Stored as: "QGLD", channels, samples, sample rate (as a double), then the samples as
// little-endian 32-bit floats, interleaved; all gzip-compressed.
void store (const juce::File& file, const juce::AudioBuffer<float>& samples, double sampleRate)
{
    juce::MemoryOutputStream raw;
    // JUCE's stream writers store integers, doubles and floats little-endian.
    raw.write ("QGLD", 4);
    raw.writeInt (samples.getNumChannels());
    raw.writeInt (samples.getNumSamples());
    raw.writeDouble (sampleRate);
    // Sample-major: every channel of sample 0, then sample 1.
    for (int n = 0; n < samples.getNumSamples(); ++n)
        for (int ch = 0; ch < samples.getNumChannels(); ++ch)
            raw.writeFloat (samples.getSample (ch, n));

    file.getParentDirectory().createDirectory();
    juce::MemoryBlock packed;
    {
        // The scope ends the compressor before the stream, so all compressed data has been flushed
        // into packed before it is written out.
        juce::MemoryOutputStream out (packed, false);
        // Maximum compression, with a gzip header that load's gzipFormat expects.
        juce::GZIPCompressorOutputStream zip (out, 9, juce::GZIPCompressorOutputStream::windowBitsGZIP);
        zip.write (raw.getData(), raw.getDataSize());
    }
    file.replaceWithData (packed.getData(), packed.getSize());
}

std::optional<juce::AudioBuffer<float>> load (const juce::File& file)
{
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return std::nullopt;

    // The decompressor does not take ownership of the file stream.
    juce::GZIPDecompressorInputStream zip (&in, false, juce::GZIPDecompressorInputStream::gzipFormat);
    char magic[4] = {};
    zip.read (magic, 4);
    const int channels = zip.readInt(), numSamples = zip.readInt();
    // The stored sample rate is read past and not compared.
    zip.readDouble();
    // A bad magic, a channel count outside 1 to 2 or a negative sample count counts as no stored
    // result.
    if (std::memcmp (magic, "QGLD", 4) != 0 || channels < 1 || channels > 2 || numSamples < 0)
        return std::nullopt;

    juce::AudioBuffer<float> samples (channels, numSamples);
    for (int n = 0; n < numSamples; ++n)
        for (int ch = 0; ch < channels; ++ch)
            samples.setSample (ch, n, zip.readFloat());
    return samples;
}

// The render paths: the reference (each voice alone) and every vector target this CPU runs.
struct Path
{
    // The name handed to forceRenderPath and compared with lastRenderedPath.
    std::string name;
};

// Names for the test list (the default prints the bytes of the case).
void PrintTo (const GoldenCase& c, std::ostream* out)
{
    *out << c.name;
}

void PrintTo (const Path& path, std::ostream* out)
{
    *out << path.name;
}

std::vector<Path> renderPaths()
{
    // The reference comes first, then one entry per vector target.
    std::vector<Path> paths { { "reference" } };
    for (const auto& target : engine::vectorTargets())
        paths.push_back ({ target.name });
    return paths;
}

class GoldenRender : public testing::TestWithParam<std::tuple<GoldenCase, Path>>
{
protected:
    // A path that cannot be forced fails in SetUp, and the test body does not run.
    void SetUp() override { ASSERT_TRUE (engine::forceRenderPath (std::get<1> (GetParam()).name)); }

    void TearDown() override
    {
        engine::resetRenderPath();
        // Restores the path chosen for the run, so later tests are not left on this one.
        forceRenderPathFromEnvironment(); // the run's own path again
    }
};
} // namespace

TEST_P (GoldenRender, EverySampleIsAsStored)
{
    const auto& c = std::get<0> (GetParam());
    const auto rendered = renderCase (c);
    // A silent render would match a silent stored file; requiring a peak above 0.01 rules that
    // out.
    ASSERT_GT (rendered.getMagnitude (0, rendered.getNumSamples()), 0.01f) << "the case plays something";
    // The path that actually rendered must be the one forced.
    ASSERT_EQ (std::string (engine::lastRenderedPath()), std::get<1> (GetParam()).name) << "the path that rendered";

    const auto file = goldenFile (c);
    if (juce::SystemStats::getEnvironmentVariable ("QUOR_REGENERATE_GOLDEN", {}) == "1")
    {
        // Only the reference path writes files; every other path skips while regenerating.
        if (std::get<1> (GetParam()).name != "reference")
            GTEST_SKIP() << "regenerated from the reference path only";
        store (file, rendered, c.sampleRate);
        // Skipped after writing, so a regenerating run compares nothing.
        GTEST_SKIP() << "rewrote " << file.getFullPathName();
    }

    const auto stored = load (file);
    ASSERT_TRUE (stored.has_value()) << "no stored result at " << file.getFullPathName()
                                     << " (QUOR_REGENERATE_GOLDEN=1 writes it)";
    ASSERT_EQ (stored->getNumChannels(), rendered.getNumChannels());
    ASSERT_EQ (stored->getNumSamples(), rendered.getNumSamples());

    // memcmp compares bit patterns, so -0.0 against 0.0 and NaNs fail where == would not; FAIL
    // stops at the first differing sample.
    for (int ch = 0; ch < rendered.getNumChannels(); ++ch)
        for (int n = 0; n < rendered.getNumSamples(); ++n)
            if (std::memcmp (rendered.getReadPointer (ch, n), stored->getReadPointer (ch, n), sizeof (float)) != 0)
                FAIL() << c.name << " on " << std::get<1> (GetParam()).name << ": channel " << ch << ", sample " << n
                       << " is " << rendered.getSample (ch, n) << ", stored " << stored->getSample (ch, n);
}

// Every case on every path; "feedback-0.5" on "reference" is named "feedback_0_5_reference".
INSTANTIATE_TEST_SUITE_P (Cases,
                          GoldenRender,
                          testing::Combine (testing::ValuesIn (goldenCases()), testing::ValuesIn (renderPaths())),
                          [] (const auto& testCase)
                          {
                              const auto& name = std::get<0> (testCase.param).name;
                              const auto& path = std::get<1> (testCase.param).name;
                              return (juce::String (name).replaceCharacters ("-.", "__") + "_" + path).toStdString();
                          });
