#pragma once

namespace test
{
// The tests run on a thread of their own while the main thread runs JUCE's message loop, as in an
// application. Each test holds the message manager's lock from start to end, so it may build,
// drive and destroy components and processors as the message thread would, and no timer or
// asynchronous callback runs beside it. A MessageLoopRunning lets the loop run for its lifetime
// (timers fire, asynchronous updates arrive); the test must not touch what those callbacks touch
// meanwhile, apart from thread-safe calls such as processBlock.
class MessageLoopRunning
{
public:
    MessageLoopRunning();
    ~MessageLoopRunning();

    MessageLoopRunning (const MessageLoopRunning&) = delete;
    MessageLoopRunning& operator= (const MessageLoopRunning&) = delete;
};

// Lets the message loop run for a while.
void pumpMessages (int milliseconds);
} // namespace test
