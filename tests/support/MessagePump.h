#pragma once

#include <juce_events/juce_events.h>

namespace juce
{
// JUCE's own dispatch step on Linux (juce_linux_Messaging.cpp): handles one pending message.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
} // namespace juce

namespace test
{
// Runs the message loop on this (the message) thread for a while, so timers fire and async
// updates arrive, as they would in a host.
inline void pumpMessages (int milliseconds)
{
    const auto end = juce::Time::getMillisecondCounter() + (juce::uint32) milliseconds;
    while (juce::Time::getMillisecondCounter() < end)
        if (! juce::dispatchNextMessageOnSystemQueue (true))
            juce::Thread::sleep (1);
}
} // namespace test
