#pragma once

#include <juce_events/juce_events.h>

#include <optional>

namespace test
{
// The tests run on a thread of their own while the main thread runs JUCE's message loop, as in an
// application. A test that builds, drives or paints components holds one of these: while it
// lives, the message manager is locked for the test's thread (as if it were the message thread).
// pump() lets go for a while, so that the loop delivers timers and asynchronous updates.
class MessageThreadScope
{
public:
    MessageThreadScope() { lock.emplace(); }

    void pump (int milliseconds)
    {
        lock.reset();
        juce::Thread::sleep (milliseconds);
        lock.emplace();
    }

private:
    std::optional<juce::MessageManagerLock> lock;
};
} // namespace test
