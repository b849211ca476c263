// The engine tests' entry point: GoogleTest, with every JUCE assertion a failure of the test that
// hit it (the engine has no message loop; JUCE's core is all it starts).

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#include <iostream>

namespace
{
class FailOnAssertionLogger final : public juce::Logger
{
public:
    ~FailOnAssertionLogger() override { juce::Logger::setCurrentLogger (nullptr); }

    void logMessage (const juce::String& message) override
    {
        std::cerr << message.toStdString() << std::endl;
        if (message.startsWith ("JUCE Assertion failure"))
            ADD_FAILURE() << message.toStdString();
    }
};
} // namespace

int main (int argc, char** argv)
{
    static FailOnAssertionLogger logger;
    juce::Logger::setCurrentLogger (&logger);

    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
