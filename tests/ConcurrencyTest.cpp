// One thread renders while others do what hosts and users do at the same time: save and restore
// the state, select programs, move parameters, press keys on the on-screen keyboard. Under
// ThreadSanitizer (make test-tsan) this is the race detector's workload; in every build it checks
// that nothing breaks.

#include "support/MessageThread.h"
#include "support/RenderHarness.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <thread>

TEST (Concurrency, RenderingWhileOtherThreadsSaveRestoreSelectMoveAndPlay)
{
    // Feedback is set away from its default, and the block size given to prepareToPlay matches the
    // 256-sample buffer the audio thread uses.
    auto processor = test::makeProcessor ({ { "feedback", 0.4 } });
    processor->prepareToPlay (test::kSampleRate, 256);
    juce::MemoryBlock initial;
    // Taken before any thread starts, so the state thread can restore either this older snapshot
    // or a state it has just saved.
    processor->getStateInformation (initial);

    std::atomic<bool> running { true };
    // Written by the audio thread and read only after it is joined.
    std::atomic<int> nonFinite { 0 }, blocks { 0 };
    const test::MessageLoopRunning messageLoop; // the parameter tree's timer runs beside us too

    // Runs exactly 1500 blocks; clearing running when it finishes is what stops every other
    // thread.
    std::thread audio (
        [&]
        {
            juce::AudioBuffer<float> buffer (2, 256);
            juce::MidiBuffer midi;
            // A fixed seed makes the note sequence the same on every run.
            juce::Random random (1);
            for (int block = 0; block < 1500; ++block)
            {
                midi.clear();
                // Every fifth block gets a note-on for a note from 36 to 95 at a random offset
                // from 0 to 255 inside the block; every seventh gets a note-off for a random note,
                // sounding or not.
                if (block % 5 == 0)
                    midi.addEvent (juce::MidiMessage::noteOn (1, 36 + random.nextInt (60), 0.8f), random.nextInt (256));
                if (block % 7 == 0)
                    midi.addEvent (juce::MidiMessage::noteOff (1, 36 + random.nextInt (60)), random.nextInt (256));
                processor->processBlock (buffer, midi);
                for (int c = 0; c < 2; ++c)
                    for (int i = 0; i < 256; ++i)
                        if (! std::isfinite (buffer.getSample (c, i)))
                            ++nonFinite;
                ++blocks;
            }
            running = false;
        });

    // Wraps a step into a thread that repeats it until the audio thread is done; the step is
    // copied into the thread, running is shared by reference.
    const auto untilDone = [&running] (auto&& step)
    {
        return std::thread (
            [&running, step]() mutable
            {
                // Seeded from the clock, so these threads vary from run to run, unlike the audio
                // thread.
                juce::Random random (juce::Time::getMillisecondCounter());
                while (running)
                {
                    step (random);
                    std::this_thread::yield();
                }
            });
    };

    std::thread states = untilDone (
        [&] (juce::Random& random)
        {
            juce::MemoryBlock state;
            processor->getStateInformation (state);
            // Restores either the state just saved or the initial snapshot, at random.
            const auto& restore = random.nextBool() ? state : initial;
            processor->setStateInformation (restore.getData(), (int) restore.getSize());
        });
    std::thread programs =
        untilDone ([&] (juce::Random& random) { processor->setCurrentProgram (random.nextInt (6)); });
    const auto automated = automatableParameters (*processor);
    std::thread automation = untilDone (
        [&] (juce::Random& random)
        { automated[(size_t) random.nextInt ((int) automated.size())]->setValueNotifyingHost (random.nextFloat()); });
    std::thread keys = untilDone (
        [&] (juce::Random& random)
        {
            // A note from 48 to 71, pressed and released at once on the keyboard state the audio
            // thread reads.
            const int note = 48 + random.nextInt (24);
            processor->keyboardState.noteOn (1, note, 0.7f);
            processor->keyboardState.noteOff (1, note, 0.0f);
        });

    for (auto* thread : { &audio, &states, &programs, &automation, &keys })
        thread->join();

    // All 1500 blocks rendered: no call on the audio thread deadlocked or threw.
    EXPECT_EQ (blocks.load(), 1500);
    EXPECT_EQ (nonFinite.load(), 0);
    EXPECT_GE (processor->getCurrentProgram(), 0);
    EXPECT_LT (processor->getCurrentProgram(), 6);
    // Every normalised value stays within 0 to 1 after the concurrent writes; the name, cut to 32
    // characters, labels a failure.
    for (auto* parameter : processor->getParameters())
        EXPECT_TRUE (parameter->getValue() >= 0.0f && parameter->getValue() <= 1.0f) << parameter->getName (32);
}
