// Test entry point: the main thread runs JUCE's message loop for the whole run (public API, as an
// application does) while the tests run on a thread of their own, each holding the message
// manager's lock (see MessageThread.h); every JUCE assertion (and, at exit, every leak the
// framework's leak detector reports) becomes a failure. With QUOR_TESTS_ON_MESSAGE_THREAD (a host
// application that runs its loop itself, between steps) the tests run on the main thread.

#include "MessageThread.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <iostream>
#include <optional>
#include <thread>

namespace
{
std::atomic<bool> testsFinished { false };

// The message manager's lock, held by the test thread for each test.
std::optional<juce::MessageManagerLock> testLock;

class LockTheMessageManagerForEachTest final : public testing::EmptyTestEventListener
{
    void OnTestStart (const testing::TestInfo&) override { testLock.emplace(); }
    void OnTestEnd (const testing::TestInfo&) override { testLock.reset(); }
};

class FailOnAssertionLogger final : public juce::Logger
{
public:
    ~FailOnAssertionLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::cerr << message.toStdString() << std::endl;

        if (! message.startsWith ("JUCE Assertion failure"))
            return;

        // After the tests, assertions come from the leak detector's counters at exit.
        if (testsFinished)
            std::_Exit (EXIT_FAILURE);

        ADD_FAILURE() << message.toStdString();
    }
};
} // namespace

int main (int argc, char** argv)
{
    // Editor snapshots use the same fonts on every machine.
    setenv ("JUCE_FONT_PATH", QUOR_FONT_DIR, 0);

    static FailOnAssertionLogger logger; // outlives the leak detector's counters
    juce::Logger::setCurrentLogger (&logger);

    testing::InitGoogleTest (&argc, argv);

    int result = 0;
    {
        juce::ScopedJuceInitialiser_GUI juce;
#if QUOR_TESTS_ON_MESSAGE_THREAD
        result = RUN_ALL_TESTS();
#else
        testing::UnitTest::GetInstance()->listeners().Append (new LockTheMessageManagerForEachTest());
        std::thread tests (
            [&result]
            {
                result = RUN_ALL_TESTS();
                juce::MessageManager::getInstance()->stopDispatchLoop();
            });
        juce::MessageManager::getInstance()->runDispatchLoop();
        tests.join();
#endif
    }

    testsFinished = true;
    return result;
}

namespace test
{
MessageLoopRunning::MessageLoopRunning()
{
    testLock.reset();
}

MessageLoopRunning::~MessageLoopRunning()
{
    testLock.emplace();
}

void pumpMessages (int milliseconds)
{
    const MessageLoopRunning running;
    juce::Thread::sleep (milliseconds);
}
} // namespace test
