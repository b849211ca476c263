#pragma once

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

namespace test
{
struct RunResult
{
    int exitCode;
    juce::String out, err;
};

// Runs an executable with arguments (no shell interpretation of them) and collects its exit
// code, stdout and stderr. The streams pass through files in workingDirectory.
RunResult
    runCommand (const juce::String& executable, const juce::StringArray& arguments, const juce::File& workingDirectory);

// A fresh scratch directory per test, removed afterwards.
class ToolTest : public testing::Test
{
protected:
    juce::TemporaryFile scratch { "quor-tool-test" };
    juce::File dir;

    void SetUp() override
    {
        dir = scratch.getFile();
        ASSERT_TRUE (dir.createDirectory());
    }

    void TearDown() override { dir.deleteRecursively(); }
};
} // namespace test
