#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <optional>
#include <utility>
#include <vector>

// Numbers as the tools read them: in the C notation whatever the locale ("-3.5" is -3.5 under a
// decimal-comma locale too), the whole text a finite number.
std::optional<double> parseNumber (const juce::String& text);
std::optional<int> parseWholeNumber (const juce::String& text);

// One "--set ID=VALUE": a parameter ID and a plain value.
struct Setting
{
    juce::String id;
    double value;
};

// "ID=VALUE" as a Setting, or why it is not one.
std::optional<Setting> parseSetting (const juce::String& text, juce::String& error);

// The command line of an OXA QUOR tool: long options, each "--name value" or "--name=value",
// flags alone. A tool declares its options with their targets and help; parse() fills the
// targets (or says in one line what is wrong) and help() writes the usage text, so that every
// tool reads its arguments, reports its errors and documents itself the same way. Built on
// juce::ArgumentList.
class CommandLine
{
public:
    CommandLine (juce::String toolName, juce::String synopsis, juce::String description);

    void flag (const char* name, const juce::String& help, bool& target);
    void file (const char* name, const char* valueName, const juce::String& help, juce::File& target);
    void file (const char* name, const char* valueName, const juce::String& help, std::optional<juce::File>& target);
    void number (const char* name,
                 const char* valueName,
                 const juce::String& help,
                 double low,
                 double high,
                 double& target);
    void
        wholeNumber (const char* name, const char* valueName, const juce::String& help, int low, int high, int& target);
    void wholeNumber (const char* name, const char* valueName, const juce::String& help, std::optional<int>& target);
    // "--set ID=VALUE", repeatable; the settings in command-line order.
    void settings (const char* name, const juce::String& help, std::vector<Setting>& target);
    // Any other value: parse returns an error message, empty when the value was taken.
    void custom (const char* name,
                 const char* valueName,
                 const juce::String& help,
                 std::function<juce::String (const juce::String& value)> parse);

    // Reads the arguments after the program name; relative file names resolve against
    // workingDirectory. Returns an empty string, or one line saying what is wrong.
    juce::String parse (const juce::StringArray& arguments, const juce::File& workingDirectory);

    // True when --help or --version was given (parse stops there and asks for nothing else).
    bool wantsHelp() const noexcept { return helpAsked; }
    bool wantsVersion() const noexcept { return versionAsked; }

    // The usage text: synopsis, description, then one line per option.
    juce::String help() const;
    // "<tool> <version>".
    juce::String version() const;

private:
    struct Option
    {
        juce::String name, valueName, help;
        bool takesValue;
        std::function<juce::String (const juce::String& value)> take; // returns an error, or empty
    };

    juce::String toolName, synopsis, description;
    std::vector<Option> options;
    juce::File workingDirectory;
    bool helpAsked = false, versionAsked = false;

    void add (Option option);
};
