/*
 * Parses a tool's command line against registered options. Each registration method wraps its
 * target in an Option whose take callback checks one value text, writes the target and returns an
 * error message, or an empty string on success. parse walks the arguments once, stops at the first
 * error or at --help or --version, and resolves file values against the directory it is given.
 * help lays out the same options, so every registration must happen before parse or help is
 * called.
 */
#include "CommandLine.h"

#include <charconv>
#include <cmath>

std::optional<double> parseNumber (const juce::String& text)
{
    auto utf8 = text.trim().toStdString();
    // from_chars rejects a leading '+', so it is dropped, but not before '-', so '+-3' stays
    // invalid; a lone '+' is kept and fails.
    if (utf8.size() > 1 && utf8[0] == '+' && utf8[1] != '-')
        utf8.erase (0, 1);
    if (utf8.empty())
        return std::nullopt;

    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    // The default format accepts decimal and exponent forms and also inf and nan, which the
    // isfinite check below then refuses.
    const auto [parsedTo, error] = std::from_chars (utf8.data(), end, value); // ignores the locale

    // The whole trimmed text must be consumed: '3x' parses as 3 but stops early, so it is refused.
    if (error != std::errc() || parsedTo != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);

    // Only whole-valued doubles within ±2147483647 pass: '4.0' gives 4, while '4.5' and '3e9' are
    // refused.
    if (! value || *value != std::floor (*value) || std::fabs (*value) > 2147483647.0)
        return std::nullopt;

    return static_cast<int> (*value);
}

std::optional<Setting> parseSetting (const juce::String& text, juce::String& error)
{
    if (! text.containsChar ('='))
    {
        error = "needs ID=VALUE, not '" + text + "'";
        return std::nullopt;
    }

    // Splits at the first '=' and trims the ID; the value keeps any later '=' and its spaces,
    // which parseNumber trims, so 'level = 0.5' gives ID 'level' and 0.5.
    const auto id = text.upToFirstOccurrenceOf ("=", false, false).trim();
    const auto valueText = text.fromFirstOccurrenceOf ("=", false, false);
    if (id.isEmpty())
    {
        error = "needs a parameter ID before '=' in '" + text + "'";
        return std::nullopt;
    }

    const auto value = parseNumber (valueText);
    if (! value)
    {
        error = id + ": '" + valueText + "' is not a number";
        return std::nullopt;
    }

    return Setting { id, *value };
}

namespace
{
juce::String describeRange (double low, double high)
{
    return juce::String (low) + ".." + juce::String (high);
}
} // namespace

CommandLine::CommandLine (juce::String tool, juce::String synopsisLine, juce::String descriptionText)
    : toolName (std::move (tool)), synopsis (std::move (synopsisLine)), description (std::move (descriptionText))
{
}

void CommandLine::add (Option option)
{
    options.push_back (std::move (option));
}

void CommandLine::flag (const char* name, const juce::String& help, bool& target)
{
    // A flag never fails and ignores its value; parse refuses 'name=value' for it before take is
    // called.
    add ({ name,
           {},
           help,
           false,
           [&target] (const juce::String&)
           {
               target = true;
               return juce::String();
           } });
}

void CommandLine::file (const char* name, const char* valueName, const juce::String& help, juce::File& target)
{
    // Copied into a juce::String so the callback can name the option in error messages long after
    // this call returns.
    const juce::String option (name);
    add ({ name,
           valueName,
           help,
           true,
           [this, option, &target] (const juce::String& value) -> juce::String
           {
               if (value.isEmpty())
                   return option + " needs a file name";
               // getChildFile keeps an absolute path as it is and resolves a relative one against
               // the directory parse was given: 'out.wav' under dir becomes dir/out.wav.
               target = workingDirectory.getChildFile (value);
               return {};
           } });
}

void CommandLine::file (const char* name,
                        const char* valueName,
                        const juce::String& help,
                        std::optional<juce::File>& target)
{
    const juce::String option (name);
    add ({ name,
           valueName,
           help,
           true,
           [this, option, &target] (const juce::String& value) -> juce::String
           {
               if (value.isEmpty())
                   return option + " needs a file name";
               // Works like the other file form, but an option never given leaves the optional
               // empty, so callers can tell it was absent.
               target = workingDirectory.getChildFile (value);
               return {};
           } });
}

void CommandLine::number (const char* name,
                          const char* valueName,
                          const juce::String& help,
                          double low,
                          double high,
                          double& target)
{
    const juce::String option (name);
    add ({ name,
           valueName,
           help,
           true,
           [option, low, high, &target] (const juce::String& value) -> juce::String
           {
               const auto number = parseNumber (value);
               // Both bounds are inclusive: with 0..1, '1' is taken and '1.01' refused; a
               // non-number gets the same message.
               if (! number || *number < low || *number > high)
                   return option + " needs a number in " + describeRange (low, high) + ", not '" + value + "'";
               target = *number;
               return {};
           } });
}

void CommandLine::wholeNumber (const char* name,
                               const char* valueName,
                               const juce::String& help,
                               int low,
                               int high,
                               int& target)
{
    const juce::String option (name);
    add ({ name,
           valueName,
           help,
           true,
           [option, low, high, &target] (const juce::String& value) -> juce::String
           {
               const auto number = parseWholeNumber (value);
               // Bounds are inclusive, and '2.0' passes as 2 because parseWholeNumber accepts
               // whole-valued decimals.
               if (! number || *number < low || *number > high)
                   return option + " needs a whole number in " + describeRange (low, high) + ", not '" + value + "'";
               target = *number;
               return {};
           } });
}

void CommandLine::wholeNumber (const char* name,
                               const char* valueName,
                               const juce::String& help,
                               std::optional<int>& target)
{
    const juce::String option (name);
    add ({ name,
           valueName,
           help,
           true,
           [option, &target] (const juce::String& value) -> juce::String
           {
               // No range check here: any value parseWholeNumber accepts is stored.
               const auto number = parseWholeNumber (value);
               if (! number)
                   return option + " needs a whole number, not '" + value + "'";
               target = *number;
               return {};
           } });
}

void CommandLine::settings (const char* name, const juce::String& help, std::vector<Setting>& target)
{
    const juce::String option (name);
    add ({ name,
           "ID=VALUE",
           help,
           true,
           [option, &target] (const juce::String& value) -> juce::String
           {
               juce::String error;
               const auto setting = parseSetting (value, error);
               if (! setting)
                   return option + " " + error;
               // Each occurrence appends, so the option may be repeated and the settings keep
               // their command-line order.
               target.push_back (*setting);
               return {};
           } });
}

void CommandLine::custom (const char* name,
                          const char* valueName,
                          const juce::String& help,
                          std::function<juce::String (const juce::String& value)> parse)
{
    // The caller's parser receives the value text as given and must return an empty string on
    // success.
    add ({ name, valueName, help, true, std::move (parse) });
}

juce::String CommandLine::parse (const juce::StringArray& arguments, const juce::File& directory)
{
    // Stored before parsing, so the file options' callbacks resolve relative names against it.
    workingDirectory = directory;
    const juce::ArgumentList list (toolName, arguments);

    for (int i = 0; i < list.size(); ++i)
    {
        const auto& argument = list[i];
        // --help and --version end parsing at once with no error: options before them have already
        // been applied, and later arguments are never checked. The caller reads helpAsked and
        // versionAsked.
        if (argument.isLongOption ("--help") || argument == "-h")
        {
            helpAsked = true;
            return {};
        }
        if (argument.isLongOption ("--version"))
        {
            versionAsked = true;
            return {};
        }

        // Only long options can match, so any bare word, or a short option other than '-h', is
        // reported as unknown.
        const auto known = std::find_if (options.begin(),
                                         options.end(),
                                         [&argument] (const Option& option)
                                         { return argument.isLongOption() && argument.isLongOption (option.name); });
        if (known == options.end())
            return "unknown option '" + argument.text + "' (see --help)";

        // Any '=' marks an inline value, so '--seed=5' takes 5 from the same argument.
        const bool inlineValue = argument.text.containsChar ('=');
        if (! known->takesValue)
        {
            if (inlineValue)
                return known->name + " takes no value";
            known->take ({});
            continue;
        }

        juce::String value;
        // Without '=', the next argument is consumed as the value and the loop steps past it.
        if (inlineValue)
            value = argument.getLongOptionValue();
        else if (i + 1 < list.size())
            value = list[++i].text; // taken as it is, even if it starts with '-' ("--program -1")
        else
            return known->name + " needs " + (known->valueName.isNotEmpty() ? known->valueName : "a value");

        // The first failing callback's message is returned; options before it have already written
        // their targets.
        if (const auto error = known->take (value); error.isNotEmpty())
            return error;
    }

    return {};
}

juce::String CommandLine::help() const
{
    // Help text starts at column 21: two spaces, the option padded to at least 18 characters, then
    // one space. A longer option pushes its first help line right, while continuation lines always
    // start at column 21.
    constexpr int kColumn = 21;
    juce::String text;
    text << "usage: " << toolName << " " << synopsis << "\n";
    if (description.isNotEmpty())
        text << description << "\n";
    text << "\noptions:\n";

    const auto addLine = [&text] (const juce::String& left, const juce::String& helpText)
    {
        // Help may span several lines; every line after the first is indented to the column.
        auto lines = juce::StringArray::fromLines (helpText);
        text << "  " << left.paddedRight (' ', kColumn - 3) << " " << lines[0] << "\n";
        for (int l = 1; l < lines.size(); ++l)
            text << juce::String::repeatedString (" ", kColumn) << lines[l] << "\n";
    };

    for (const auto& option : options)
        addLine (option.valueName.isEmpty() ? option.name : option.name + " " + option.valueName, option.help);
    // --help and --version are listed last because parse handles them itself rather than through
    // the options.
    addLine ("--help", "this text");
    addLine ("--version", "the version, then exit");
    return text;
}

juce::String CommandLine::version() const
{
    return toolName + " " + QUOR_VERSION;
}
