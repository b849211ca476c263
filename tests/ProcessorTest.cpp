/*
 * Tests the synthesiser processor as a host would drive it: which output layouts it accepts, exact
 * silence after prepare, and identical output across block sizes, oversampling factors, mono and
 * stereo layouts and the timing of parameter changes. It also covers parameter ramps, the level
 * meter and the on-screen keyboard state. Most tests build a processor with test::makeProcessor
 * from named settings, render scheduled events through test::render, and compare whole buffers
 * with memcmp or test::identical rather than within a tolerance. A few tests call prepareToPlay
 * and processBlock directly so they can act between blocks. The file-local renderWithStep and
 * kRampFrames serve the two ramp tests.
 */
#include "support/RenderHarness.h"
#include "support/SignalAnalysis.h"

#include <gtest/gtest.h>

#include "oversampling/Factors.h"

#include <cmath>
#include <map>
#include <vector>

using test::kSampleRate;

// Each case builds a layout with only one output bus. discreteChannels (2) is expected to be
// refused although it has two channels, so acceptance goes by the named set, not by the channel
// count.
TEST (ProcessorHost, AcceptsMonoAndStereoOutputOnly)
{
    QuorProcessor processor;
    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), true },
        { juce::AudioChannelSet::stereo(), true },
        { juce::AudioChannelSet::disabled(), false },
        { juce::AudioChannelSet::createLCR(), false },
        { juce::AudioChannelSet::quadraphonic(), false },
        { juce::AudioChannelSet::create5point1(), false },
        { juce::AudioChannelSet::discreteChannels (2), false },
    };

    for (const auto& [set, accepted] : cases)
    {
        juce::AudioProcessor::BusesLayout layout;
        layout.outputBuses.add (set);
        // Streaming the description makes a failing case name its layout.
        EXPECT_EQ (processor.checkBusesLayoutSupported (layout), accepted) << set.getDescription();
    }
}

TEST (ProcessorOutput, SilenceIsExactlyZeroFromTheFirstSampleAfterPrepare)
{
    // No click on activation: the shaper's memory starts where silence puts it, at every rate,
    // layout, drive and volume, and again after every further prepareToPlay.
    const std::pair<float, float> settings[] = { { 0.1f, -10.0f }, { 0.0f, 6.0f }, { 1.0f, 6.0f }, { 0.5f, -30.0f } };

    for (const double rate : { 22050.0, 44100.0, 48000.0, 96000.0, 192000.0 })
        for (const int channels : { 1, 2 })
            for (const auto& [drive, volume] : settings)
            {
                auto processor = test::makeProcessor ({ { "drive", drive }, { "volume", volume } }, channels);
                // Each render prepares the processor again (as the comment above says). The second
                // pass therefore checks that preparing the same processor again also starts at
                // exact silence.
                for (int activation = 0; activation < 2; ++activation)
                {
                    // With no events, 1024 samples are rendered in blocks of 256 at the rate under
                    // test. Every sample must be exactly zero, not merely small.
                    const auto out = test::render (*processor, {}, 1024, 256, rate);
                    for (int c = 0; c < channels; ++c)
                        ASSERT_EQ (out.getMagnitude (c, 0, 1024), 0.0f)
                            << rate << " Hz, " << channels << " ch, drive " << drive << ", " << volume << " dB";
                    // Slot 1 of the meter must also read zero; the meter test below shows that
                    // slot 1 holds the last block's peak.
                    EXPECT_EQ (processor->meterLevels[1].load(), 0.0f);
                }
            }
}

TEST (ProcessorOutput, ANoteAfterSilenceSoundsTheSameHoweverLongTheSilenceBefore)
{
    // A note that starts after the first sample meets the memory silence left, whether that
    // silence began at prepareToPlay or a block earlier: both renders agree from its first sample.
    constexpr int blockSize = 256, noteAt = 300, length = 8192;
    const test::Settings settings { { "drive", 0.6 }, { "volume", 0.0 } };

    // The reference render: the note starts 300 samples after prepare.
    auto direct = test::makeProcessor (settings);
    const auto expected =
        test::render (*direct, { test::noteOn (noteAt, 60), test::noteOff (4000, 60) }, length, blockSize);

    auto delayed = test::makeProcessor (settings);
    // Here the same events are shifted by one block and the render is one block longer. Sample
    // blockSize + n of this render therefore lines up with sample n of the reference; for example,
    // the note-on lands at 556 here and at 300 there.
    const auto later = test::render (*delayed,
                                     { test::noteOn (blockSize + noteAt, 60), test::noteOff (blockSize + 4000, 60) },
                                     blockSize + length,
                                     blockSize);

    // Before the note the output is exactly zero, so any difference later comes from how the note
    // meets the silence.
    EXPECT_EQ (expected.getMagnitude (0, 0, noteAt), 0.0f);
    // This check makes sure the comparison below is between two sounding renders, not two silent
    // ones.
    EXPECT_GT (expected.getMagnitude (0, noteAt, 1000), 0.01f);
    // Each channel compares 8192 floats starting from the delayed render's second block.
    for (int c = 0; c < 2; ++c)
        EXPECT_EQ (
            std::memcmp (expected.getReadPointer (c), later.getReadPointer (c, blockSize), sizeof (float) * length), 0);
}

TEST (ProcessorOutput, TheFirstBlockAfterPrepareStartsAtWhatTheKnobsSayThen)
{
    // JUCE's LV2 wrapper prepares when the plug-in is created and the host restores the state
    // after that: the first block must not ramp from the values that were current at prepare.
    constexpr int blockSize = 256, numBlocks = 12;
    // The lambda never calls prepareToPlay, so whatever each caller did between prepare and the
    // first block carries into block 0. The note-on sits at sample 0 of the first block, so the
    // first samples already show which volume and drive were in force.
    auto playFirstBlocks = [] (QuorProcessor& processor)
    {
        juce::AudioBuffer<float> out (2, blockSize * numBlocks), chunk (2, blockSize);
        for (int block = 0; block < numBlocks; ++block)
        {
            juce::MidiBuffer midi;
            if (block == 0)
                midi.addEvent (juce::MidiMessage::noteOn (1, 57, 1.0f), 0);
            processor.processBlock (chunk, midi);
            for (int c = 0; c < 2; ++c)
                out.copyFrom (c, block * blockSize, chunk, c, 0, blockSize);
        }
        return out;
    };

    // Here the settings are applied before prepare.
    auto setBefore = test::makeProcessor ({ { "volume", -3.0 }, { "drive", 0.8 } });
    setBefore->prepareToPlay (kSampleRate, blockSize);
    const auto expected = playFirstBlocks (*setBefore);

    // This processor is prepared with default settings and given the same plain values only
    // afterwards. Identical output means the first block starts at the new values instead of
    // ramping from the defaults.
    auto restoredAfter = test::makeProcessor();
    restoredAfter->prepareToPlay (kSampleRate, blockSize);
    test::setPlain (*restoredAfter, "volume", -3.0f);
    test::setPlain (*restoredAfter, "drive", 0.8f);
    EXPECT_TRUE (test::identical (playFirstBlocks (*restoredAfter), expected));
}

TEST (ProcessorOutput, AMonoLayoutPlaysTheStereoLeftChannel)
{
    const std::vector<ScheduledEvent> events { test::noteOn (100, 60),
                                               test::noteOn (300, 67, 0.5f),
                                               test::noteOff (20000, 60) };

    auto stereo = test::makeProcessor ({}, 2);
    auto mono = test::makeProcessor ({}, 1);
    // Without this check a layout that quietly stayed stereo would make the comparison
    // meaningless.
    ASSERT_EQ (mono->getTotalNumOutputChannels(), 1);

    const auto left = test::render (*stereo, events, 30000);
    const auto only = test::render (*mono, events, 30000);

    ASSERT_EQ (only.getNumChannels(), 1);
    // Channel 0 of the mono render must equal the stereo left channel bit for bit over all 30000
    // samples.
    EXPECT_EQ (std::memcmp (only.getReadPointer (0), left.getReadPointer (0), sizeof (float) * 30000), 0);
    // This rules out two equal silent renders passing the comparison above.
    EXPECT_GT (only.getMagnitude (0, 0, 30000), 0.1f);
}

TEST (ProcessorOutput, RendersIdenticallyWhateverTheBlockSize)
{
    // Events at least 32 samples apart land on their exact sample in any block size.
    const std::vector<ScheduledEvent> events {
        test::noteOn (0, 48, 0.7f),    test::noteOn (37, 55, 0.9f),   test::pitchWheel (600, 12000),
        test::noteOn (1000, 64, 0.3f), test::pitchWheel (1032, 4000), test::noteOff (5000, 48),
        test::noteOn (5040, 72, 1.0f), test::noteOff (9000, 55),      test::noteOff (9100, 64),
        test::pitchWheel (9500, 8192), test::noteOff (12000, 72),
    };
    const test::Settings settings { { "algo", 3 }, { "feedback", 0.4 }, { "glide", 0.2 }, { "op3_level", 0.5 } };

    for (const int factor : { 1, 4 }) // oversampled too: the decimator keeps its state across blocks
    {
        auto reference = test::makeProcessor (settings);
        reference->setOversampling (factor);
        // The reference is rendered in blocks of 512; every other block size must reproduce it
        // exactly.
        const auto expected = test::render (*reference, events, 24000, 512);

        // (Oversampled, a block of one sample costs a whole pass of the decimator's stages per
        // sample: the sizes that do not divide the render are enough to show its state carried.)
        const std::vector<int> blockSizes =
            factor == 1 ? std::vector<int> { 1, 31, 32, 100, 480, 4096, 65536 } : std::vector<int> { 31, 100, 4096 };
        for (const int blockSize : blockSizes)
        {
            auto processor = test::makeProcessor (settings);
            processor->setOversampling (factor);
            EXPECT_TRUE (test::identical (test::render (*processor, events, 24000, blockSize), expected))
                << "block size " << blockSize << ", " << factor << "x";
        }
    }
}

TEST (ProcessorOutput, AnEventPlacedOutsideItsBlockIsPlayedOversampledAsAt1x)
{
    // Some hosts send events past the block's end, or before its start: the synthesiser handles
    // those after the block (one of them twice) and never reads these; the oversampled path
    // meets them the same way.
    std::map<int, int> lanesPlaying;
    for (const int factor : { 1, 4 })
    {
        auto processor = test::makeProcessor();
        processor->setOversampling (factor);
        processor->prepareToPlay (kSampleRate, 256);
        juce::MidiBuffer midi;
        // The first note is stamped 3 samples before the block starts, and the second at 300, past
        // the end of a 256-sample block.
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), -3);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, 1.0f), 300);
        juce::AudioBuffer<float> buffer (2, 256);
        processor->processBlock (buffer, midi);
        midi.clear();
        // A second, empty block gives the synthesiser's handling after the first block a chance to
        // show in the output.
        processor->processBlock (buffer, midi);
        int started = 0;
        // A lane counts when its current frequency is within 1e-6 Hz of note 60 or note 67.
        // Because one note may be handled twice, the count can exceed two.
        for (int lane = 0; lane < engine::kMaxVoices; ++lane)
            for (const int note : { 60, 67 })
                started += std::abs (processor->voiceState().getCurrentFrequency (lane)
                                     - juce::MidiMessage::getMidiNoteInHertz (note))
                           < 1.0e-6;
        lanesPlaying[factor] = started;
        EXPECT_GT (buffer.getMagnitude (0, 0, 256), 0.0f) << factor << "x";
    }
    // At 1x both notes must have started somewhere; the exact count is not fixed, only that the
    // oversampled path matches it.
    EXPECT_GE (lanesPlaying[1], 2);
    EXPECT_EQ (lanesPlaying[4], lanesPlaying[1]);
}

TEST (ProcessorOutput, OversamplingReportsItsDelayAndSwitchesWhileNotesSound)
{
    // Switched at every block while sixteen notes sound, with blocks longer than the host said it
    // would send: no crash, every sample finite and within the output's bound, the latency that
    // of the factor in force.
    auto processor =
        test::makeProcessor ({ { "feedback", 1.0 }, { "op2_level", 1.0 }, { "drive", 1.0 }, { "volume", 6.0 } });
    processor->prepareToPlay (kSampleRate, 256);
    // Straight after prepare, at the default factor, no latency is reported.
    EXPECT_EQ (processor->getLatencySamples(), 0);

    juce::Random random (10);
    std::map<int, int> latencies;
    for (int block = 0; block < 64; ++block)
    {
        // A fixed seed makes the sequence of factors repeatable. The index runs from 0 to 3 over
        // kFactors.
        const int factor = oversampling::kFactors[(size_t) random.nextInt (4)];
        processor->setOversampling (factor);
        // The first latency seen for a factor becomes the one that every later switch back to that
        // factor must report again.
        if (latencies.count (factor) == 0)
            latencies[factor] = processor->getLatencySamples();
        EXPECT_EQ (processor->getLatencySamples(), latencies[factor]) << factor << "x";

        juce::MidiBuffer midi;
        // Sixteen notes go in every block, 7 samples apart, from note 40 up to note 85 in steps of
        // 3.
        for (int note = 0; note < 16; ++note)
            midi.addEvent (juce::MidiMessage::noteOn (1, 40 + 3 * note, 1.0f), note * 7);
        // Every third block has 1000 samples, more than the 256 announced to prepareToPlay.
        juce::AudioBuffer<float> buffer (2, block % 3 == 0 ? 1000 : 256);
        processor->processBlock (buffer, midi);
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < buffer.getNumSamples(); ++i)
                ASSERT_TRUE (std::isfinite (buffer.getSample (c, i))
                             && std::abs (buffer.getSample (c, i)) <= QuorProcessor::outputBound())
                    << factor << "x, block " << block;
    }
    EXPECT_EQ (latencies[1], 0);
    for (const int factor : { 2, 4, 8 })
        EXPECT_GT (latencies[factor], 0) << factor << "x";
    // Even at 8x the delay must stay under two milliseconds' worth of samples at the test rate.
    EXPECT_LT (latencies[8], 0.002 * kSampleRate) << "a few milliseconds at most";
}

namespace
{
// Ten blocks of 480 samples; the notes start in the first, and before the second block the
// parameter id is set to the plain value stepTo, as a host automating it would.
juce::AudioBuffer<float>
    renderWithStep (test::Settings settings, std::initializer_list<int> notes, const char* id, float stepTo)
{
    // The render is ten blocks of 480, 4800 samples in all, so the step lands exactly at sample
    // 480.
    constexpr int blockSize = 480, numBlocks = 10;
    auto processor = test::makeProcessor (settings);
    processor->prepareToPlay (kSampleRate, blockSize);

    juce::AudioBuffer<float> out (2, blockSize * numBlocks);
    for (int block = 0; block < numBlocks; ++block)
    {
        juce::MidiBuffer midi;
        if (block == 0)
            for (const int note : notes)
                midi.addEvent (juce::MidiMessage::noteOn (1, note, 1.0f), 0);
        if (block == 1)
        {
            auto* parameter = processor->apvts.getParameter (id);
            // setValueNotifyingHost takes a normalised value, so the plain stepTo is converted
            // first. This happens before block 1's processBlock, as automation from a host would.
            parameter->setValueNotifyingHost (parameter->convertTo0to1 (stepTo));
        }

        juce::AudioBuffer<float> chunk (2, blockSize);
        processor->processBlock (chunk, midi);
        for (int c = 0; c < 2; ++c)
            out.copyFrom (c, block * blockSize, chunk, c, 0, blockSize);
    }
    return out;
}

// This is the ramp length in whole samples, 20 ms rounded down; at 48000 Hz it would be 960.
const int kRampFrames = (int) std::floor (0.02 * kSampleRate);
} // namespace

TEST (ProcessorOutput, AVolumeStepRampsLinearlyOverTwentyMilliseconds)
{
    // The steady render is the same note with no step; dividing by it isolates the gain applied.
    auto steadyProcessor = test::makeProcessor ({ { "volume", -10.0 } });
    const auto steady = test::render (*steadyProcessor, { test::noteOn (0, 69) }, 4800, 480);
    const auto stepped = renderWithStep ({ { "volume", -10.0 } }, { 69 }, "volume", -20.0f);

    const float from = juce::Decibels::decibelsToGain (-10.0f);
    const float to = juce::Decibels::decibelsToGain (-20.0f);
    for (int n = 0; n < 4800; ++n)
    {
        // Volume must change both channels by the same gain in the same sample.
        ASSERT_EQ (stepped.getSample (0, n), stepped.getSample (1, n)) << n;
        // Near-zero samples are skipped because the ratio of two tiny values would be dominated by
        // rounding.
        if (std::fabs (steady.getSample (0, n)) < 1.0e-3f)
            continue;

        // framesIntoRamp is n - 479 clamped to 0..kRampFrames. Sample 479 still gets 0 (full
        // from), sample 480 already gets 1, and the target is reached at sample 479 + kRampFrames.
        const int framesIntoRamp = juce::jlimit (0, kRampFrames, n - 480 + 1);
        const float gain = from + (to - from) * (float) framesIntoRamp / (float) kRampFrames;
        // The ratio to the steady render must equal the ramped gain relative to the starting gain.
        // For example, halfway through the ramp that ratio is about (from + to) / 2 / from.
        ASSERT_NEAR (stepped.getSample (0, n) / steady.getSample (0, n), gain / from, 1.0e-4f) << n;
    }
}

TEST (ProcessorOutput, ADriveStepRampsBothChannelsAndSettlesOnTheTarget)
{
    const auto stepped = renderWithStep ({ { "drive", 0.1 } }, { 57, 64 }, "drive", 0.8f);
    auto targetProcessor = test::makeProcessor ({ { "drive", 0.8 } });
    // The target render has drive 0.8 from its first sample, with the same two notes.
    const auto target = test::render (*targetProcessor, { test::noteOn (0, 57), test::noteOn (0, 64) }, 4800, 480);

    for (int n = 0; n < 4800; ++n)
        ASSERT_EQ (stepped.getSample (0, n), stepped.getSample (1, n)) << n;

    // Mid-ramp the gain is not yet the target's; one frame after the ramp the output is the target's.
    EXPECT_NE (stepped.getSample (0, 480 + kRampFrames / 2), target.getSample (0, 480 + kRampFrames / 2));
    // From one sample past the ramp onward the output must equal the render that always had drive
    // 0.8, bit for bit. Nothing that depends on the earlier drive may survive the ramp.
    for (int n = 480 + kRampFrames + 1; n < 4800; ++n)
        ASSERT_EQ (stepped.getSample (0, n), target.getSample (0, n)) << n;
}

TEST (ProcessorOutput, TheMeterHoldsTheLastBlocksPeakInSlotOneOnly)
{
    auto processor = test::makeProcessor();
    processor->prepareToPlay (kSampleRate, 512);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    midi.addEvent (juce::MidiMessage::noteOn (1, 60, 1.0f), 0);
    // The note-on is only in the first of the four blocks, because midi is cleared after each
    // call.
    for (int i = 0; i < 4; ++i)
    {
        processor->processBlock (buffer, midi);
        midi.clear();
        // getMagnitude (0, 512) takes the peak over both channels, so slot 1 must hold exactly
        // that block's peak and not a running maximum.
        EXPECT_EQ (processor->meterLevels[1].load(), buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (processor->meterLevels[1].load(), 0.05f);
    EXPECT_EQ (processor->meterLevels[0].load(), 0.0f);
    EXPECT_EQ (processor->meterLevels[2].load(), 0.0f);

    // A block of zero samples must set slot 1 to zero rather than keep the previous peak.
    juce::AudioBuffer<float> empty (2, 0);
    processor->processBlock (empty, midi);
    EXPECT_EQ (processor->meterLevels[1].load(), 0.0f) << "an empty block reads as silence";
}

TEST (ProcessorOutput, ASeventeenthNoteStealsAVoiceAndSounds)
{
    auto processor = test::makeProcessor ({ { "op1_level", 0.05 }, { "op2_level", 0.0 }, { "drive", 0.0 } });
    std::vector<ScheduledEvent> events;
    // Sixteen notes, 40 samples apart, occupy every voice before the last note arrives.
    for (int i = 0; i < 16; ++i)
        events.push_back (test::noteOn (i * 40, 36 + i));
    events.push_back (test::noteOn (24000, 96)); // C7, 2093 Hz

    const auto out = test::render (*processor, events, 48000);
    // This gives the equal-tempered frequency from A4 = 440 Hz, 27 semitones up, about 2093.0 Hz.
    const double c7 = 440.0 * std::pow (2.0, (96 - 69) / 12.0);
    // Between samples 12000 and 21600, before the seventeenth note, no C7 tone is present. After
    // it arrives, a stolen voice must be sounding it.
    EXPECT_LT (test::toneAmplitude (out, 0, 12000, 9600, c7, kSampleRate), 1.0e-3);
    EXPECT_GT (test::toneAmplitude (out, 0, 36000, 9600, c7, kSampleRate), 0.01);
}

TEST (ProcessorOutput, OnScreenKeyboardNotesArePlayed)
{
    auto processor = test::makeProcessor();
    processor->prepareToPlay (kSampleRate, 512);
    // The note goes only into the processor's keyboard state; the MIDI buffer stays empty. Any
    // sound therefore has to come from processBlock taking notes from the keyboard state.
    processor->keyboardState.noteOn (1, 69, 1.0f);

    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    float peak = 0.0f;
    for (int i = 0; i < 8; ++i)
    {
        processor->processBlock (buffer, midi);
        // The peak over eight blocks leaves room for an attack that starts slowly.
        peak = std::max (peak, buffer.getMagnitude (0, 512));
    }
    EXPECT_GT (peak, 0.05f);
}

TEST (ProcessorOutput, HostNotesLightTheKeyboardState)
{
    auto processor = test::makeProcessor();
    processor->prepareToPlay (kSampleRate, 512);
    juce::AudioBuffer<float> buffer (2, 512);
    juce::MidiBuffer midi;
    // Channel 3, at sample 10 of the block, checks that the keyboard state keeps the host's
    // channel as well as the note.
    midi.addEvent (juce::MidiMessage::noteOn (3, 64, 0.5f), 10);
    processor->processBlock (buffer, midi);
    EXPECT_TRUE (processor->keyboardState.isNoteOn (3, 64));
}
