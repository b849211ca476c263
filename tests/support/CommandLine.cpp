/*
 * Builds a shell command from single-quoted words, sends stdout and stderr into fresh files in the
 * working directory, runs it with std::system, then reads and deletes both files.
 */
#include "CommandLine.h"

#include <cstdlib>
#include <sys/wait.h>

namespace test
{
namespace
{
    juce::String shellQuoted (const juce::String& text)
    {
        // Each embedded quote closes the quoting, adds an escaped quote and reopens it: it's
        // becomes 'it'\''s'.
        return "'" + text.replace ("'", "'\\''") + "'";
    }
} // namespace

RunResult
    runCommand (const juce::String& executable, const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    juce::String command = shellQuoted (executable);
    for (const auto& argument : arguments)
        command << " " << shellQuoted (argument);

    const auto out = workingDirectory.getNonexistentChildFile ("stdout", ".txt");
    const auto err = workingDirectory.getNonexistentChildFile ("stderr", ".txt");
    command << " >" << shellQuoted (out.getFullPathName()) << " 2>" << shellQuoted (err.getFullPathName());

    const int status = std::system (command.toRawUTF8());
    // Any status other than a normal exit, such as death by a signal, gives exit code -1.
    RunResult result { WIFEXITED (status) ? WEXITSTATUS (status) : -1, out.loadFileAsString(), err.loadFileAsString() };
    out.deleteFile();
    err.deleteFile();
    return result;
}
} // namespace test
