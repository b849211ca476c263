// QuorSynth against the framework's synthesiser: the same voices stolen for the same notes, the
// same samples, and no heap on the way.

#include "QuorSynth.h"
#include "support/AllocationCounter.h"
#include "support/OwnedParams.h"

#include <gtest/gtest.h>

#include <cstring>

TEST (Synth, StealsTheVoicesTheFrameworksRuleStealsWithoutTheHeap)
{
    // A storm of notes on two channels with the pedal coming and going: voices are stolen all the
    // time, from every branch of the rule (same note, released, no key down, unprotected, the two
    // protected ones). The framework's synthesiser decides with its own findVoiceToSteal.
    test::OwnedParams params;
    for (size_t o = 0; o < 4; ++o)
        params.release[o] = 0.3f;

    engine::VoiceBank bank;
    juce::Synthesiser framework;
    QuorSynth ours (params.pointers, bank);
    framework.addSound (new QuorSound());
    ours.addSound (new QuorSound());
    for (int v = 0; v < engine::kMaxVoices; ++v)
    {
        framework.addVoice (new QuorVoice (&params.pointers));
        ours.addVoice (new QuorVoice (&params.pointers, bank, v));
    }
    for (auto* synth : { &framework, static_cast<juce::Synthesiser*> (&ours) })
    {
        synth->setNoteStealingEnabled (true);
        synth->setCurrentPlaybackSampleRate (48000.0);
        for (int v = 0; v < synth->getNumVoices(); ++v)
            static_cast<QuorVoice*> (synth->getVoice (v))->prepare (48000.0);
    }

    const juce::ScopedNoDenormals noDenormals;
    constexpr int blockSize = 192;
    juce::AudioBuffer<float> expected (2, blockSize), actual (2, blockSize);
    juce::MidiBuffer midi;
    midi.ensureSize (2048);
    juce::Random random (7);
    long heapCalls = 0;

    for (int block = 0; block < 400; ++block)
    {
        midi.clear();
        for (int e = random.nextInt (8); --e >= 0;)
        {
            const int at = random.nextInt (blockSize), channel = 1 + random.nextInt (2);
            const int note = 36 + random.nextInt (40);
            switch (random.nextInt (6))
            {
                case 0:
                    midi.addEvent (juce::MidiMessage::controllerEvent (channel, 64, random.nextBool() ? 127 : 0), at);
                    break;
                case 1:
                case 2:
                    midi.addEvent (juce::MidiMessage::noteOff (channel, note), at);
                    break;
                default:
                    midi.addEvent (juce::MidiMessage::noteOn (channel, note, random.nextFloat()), at);
                    break;
            }
        }

        expected.clear();
        actual.clear();
        framework.renderNextBlock (expected, midi, 0, blockSize);
        {
            const test::ScopedAllocationCount count;
            ours.renderNextBlock (actual, midi, 0, blockSize);
            heapCalls += count.count();
        }

        for (int c = 0; c < 2; ++c)
            ASSERT_EQ (std::memcmp (expected.getReadPointer (c), actual.getReadPointer (c), sizeof (float) * blockSize),
                       0)
                << "block " << block << ", channel " << c;
    }

    if (test::allocationsAreCounted())
    {
        EXPECT_EQ (heapCalls, 0);
    }
}

namespace
{
// Assertions that a test expects from the framework's own code, kept from failing it.
struct ExpectedFrameworkAssertions final : juce::Logger
{
    juce::Logger* previous = juce::Logger::getCurrentLogger();
    int count = 0;

    ExpectedFrameworkAssertions() { juce::Logger::setCurrentLogger (this); }
    ~ExpectedFrameworkAssertions() override { juce::Logger::setCurrentLogger (previous); }
    void logMessage (const juce::String& message) override { count += message.startsWith ("JUCE Assertion") ? 1 : 0; }
};
} // namespace

TEST (Synth, PedalAllNotesOffAndANoteOffSoundAsTheFrameworkMakesThemWithoutItsAssertion)
{
    // Pedal down, two notes, "all notes off" (controller 123), a note's own note-off, a new note,
    // the pedal up. The framework releases the voices at "all notes off", forgets the pedal but
    // leaves each voice holding it, so its note-off checks that the two agree and asserts; what
    // it then does is sound. QuorSynth must render the very same samples, without the assertion.
    test::OwnedParams params;
    const auto render = [&params] (juce::Synthesiser& synth, engine::VoiceBank* bank)
    {
        synth.addSound (new QuorSound());
        for (int v = 0; v < engine::kMaxVoices; ++v)
            synth.addVoice (bank != nullptr ? new QuorVoice (&params.pointers, *bank, v)
                                            : new QuorVoice (&params.pointers));
        synth.setCurrentPlaybackSampleRate (48000.0);
        for (int v = 0; v < synth.getNumVoices(); ++v)
            static_cast<QuorVoice*> (synth.getVoice (v))->prepare (48000.0);

        juce::MidiBuffer midi;
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 127), 0);
        midi.addEvent (juce::MidiMessage::noteOn (1, 60, 0.8f), 10);
        midi.addEvent (juce::MidiMessage::noteOn (1, 67, 0.8f), 500);
        midi.addEvent (juce::MidiMessage::allNotesOff (1), 2000);
        midi.addEvent (juce::MidiMessage::noteOff (1, 60), 4000);
        midi.addEvent (juce::MidiMessage::noteOn (1, 64, 0.8f), 6000);
        midi.addEvent (juce::MidiMessage::controllerEvent (1, 64, 0), 12000);

        juce::AudioBuffer<float> out (2, 24000);
        out.clear();
        const juce::ScopedNoDenormals noDenormals;
        synth.renderNextBlock (out, midi, 0, out.getNumSamples());
        return out;
    };

    juce::AudioBuffer<float> expected;
    {
        const ExpectedFrameworkAssertions expectedAssertions;
        juce::Synthesiser framework;
        expected = render (framework, nullptr);
#if JUCE_DEBUG
        EXPECT_GT (expectedAssertions.count, 0) << "the framework's own noteOff asserts here";
#endif
    }

    engine::VoiceBank bank;
    QuorSynth ours (params.pointers, bank);
    const auto actual = render (ours, &bank);
    for (int n = 0; n < actual.getNumSamples(); ++n)
        ASSERT_EQ (std::memcmp (actual.getReadPointer (0, n), expected.getReadPointer (0, n), sizeof (float)), 0)
            << "sample " << n;
    EXPECT_GT (actual.getMagnitude (0, 2000, 400), 0.01f) << "the notes sound into their release";
}
