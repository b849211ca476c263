#include "RenderOptions.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
constexpr double kMinSampleRate = 8000.0;
constexpr double kMaxSampleRate = 384000.0;
constexpr int kMaxBlockSize = 65536;
constexpr double kMaxTailSeconds = 3600.0;
constexpr double kLowestInt = std::numeric_limits<int>::min();
constexpr double kHighestInt = std::numeric_limits<int>::max();

juce::String describeRange (double low, double high)
{
    return juce::String (low) + ".." + juce::String (high);
}
} // namespace

// In the C notation whatever the locale (std::from_chars ignores it): "-3.5" is -3.5 under a
// decimal-comma locale too.
std::optional<double> parseNumber (const juce::String& text)
{
    auto utf8 = text.trim().toStdString();
    if (utf8.size() > 1 && utf8[0] == '+' && utf8[1] != '-')
        utf8.erase (0, 1);
    if (utf8.empty())
        return std::nullopt;

    double value = 0.0;
    const auto* end = utf8.data() + utf8.size();
    const auto [parsedTo, error] = std::from_chars (utf8.data(), end, value);

    if (error != std::errc() || parsedTo != end || ! std::isfinite (value))
        return std::nullopt;

    return value;
}

std::optional<int> parseWholeNumber (const juce::String& text)
{
    const auto value = parseNumber (text);

    if (! value || *value != std::floor (*value) || std::fabs (*value) > 2147483647.0)
        return std::nullopt;

    return static_cast<int> (*value);
}

juce::String renderUsage()
{
    return "usage: quor-render [options]\n"
           "  --midi FILE        Standard MIDI File (type 0 or 1), all tracks merged;\n"
           "                     without it the built-in demo phrase\n"
           "  --out FILE         output WAV, 32-bit float; default quor.wav\n"
           "  --sample-rate HZ   8000..384000, default 48000\n"
           "  --block N          host block size, 1..65536, default 512\n"
           "  --channels 1|2     output layout, default 2\n"
           "  --state FILE       restore a saved state first\n"
           "  --program N        select factory program N (see --list), after --state\n"
           "  --set ID=VALUE     set parameter ID to the plain VALUE; repeatable, applied in order\n"
           "  --save-state FILE  write the state after all settings, before rendering\n"
           "  --tail SECONDS     audio rendered after the last MIDI event, 0..3600, default 3\n"
           "  --list             print every parameter and program, then exit\n"
           "  --quiet            no progress bar\n"
           "  --help             this text\n";
}

ParsedOptions parseRenderOptions (const juce::StringArray& arguments, const juce::File& workingDirectory)
{
    ParsedOptions parsed;
    auto& options = parsed.options;
    options.outFile = workingDirectory.getChildFile ("quor.wav");

    auto fail = [&parsed] (const juce::String& message)
    {
        parsed.error = message;
        return parsed;
    };

    for (int i = 0; i < arguments.size(); ++i)
    {
        auto name = arguments[i];
        std::optional<juce::String> inlineValue;

        if (name.startsWith ("--") && name.containsChar ('='))
        {
            inlineValue = name.fromFirstOccurrenceOf ("=", false, false);
            name = name.upToFirstOccurrenceOf ("=", false, false);
        }

        // Fetches the option's value: "--opt VALUE" or "--opt=VALUE".
        auto takeValue = [&]() -> std::optional<juce::String>
        {
            if (inlineValue)
                return inlineValue;
            if (i + 1 < arguments.size())
                return arguments[++i];
            return std::nullopt;
        };

        auto isFlag = [&] (const char* flag) { return name == flag && ! inlineValue; };

        // The option's value as a number (a whole one if asked) in [low, high]; otherwise records
        // "<option> needs <what>, not '<value>'" and gives nothing.
        auto numberOption = [&] (const juce::String& what, bool whole, double low, double high) -> std::optional<double>
        {
            const auto value = takeValue();
            std::optional<double> number;
            if (value && whole)
                number = parseWholeNumber (*value);
            else if (value)
                number = parseNumber (*value);

            if (number && *number >= low && *number <= high)
                return number;

            parsed.error = name + " needs " + what + (value ? ", not '" + *value + "'" : juce::String());
            return std::nullopt;
        };

        if (isFlag ("--help") || isFlag ("-h"))
        {
            options.showHelp = true;
        }
        else if (isFlag ("--list"))
        {
            options.listParameters = true;
        }
        else if (isFlag ("--quiet"))
        {
            options.quiet = true;
        }
        else if (name == "--midi" || name == "--out" || name == "--state" || name == "--save-state")
        {
            const auto value = takeValue();
            if (! value || value->isEmpty())
                return fail (name + " needs a file name");

            const auto file = workingDirectory.getChildFile (*value);
            if (name == "--midi")
                options.midiFile = file;
            else if (name == "--out")
                options.outFile = file;
            else if (name == "--state")
                options.stateFile = file;
            else
                options.saveStateFile = file;
        }
        else if (name == "--program")
        {
            const auto index = numberOption ("a program number", true, kLowestInt, kHighestInt);
            if (! index)
                return parsed;
            options.program = (int) *index;
        }
        else if (name == "--sample-rate")
        {
            const auto rate = numberOption ("a number of Hz in " + describeRange (kMinSampleRate, kMaxSampleRate),
                                            false,
                                            kMinSampleRate,
                                            kMaxSampleRate);
            if (! rate)
                return parsed;
            options.sampleRate = *rate;
        }
        else if (name == "--block")
        {
            const auto size =
                numberOption ("a whole number in " + describeRange (1, kMaxBlockSize), true, 1, kMaxBlockSize);
            if (! size)
                return parsed;
            options.blockSize = (int) *size;
        }
        else if (name == "--channels")
        {
            const auto count = numberOption ("1 or 2", true, 1, 2);
            if (! count)
                return parsed;
            options.numChannels = (int) *count;
        }
        else if (name == "--tail")
        {
            const auto seconds = numberOption (
                "a number of seconds in " + describeRange (0, kMaxTailSeconds), false, 0.0, kMaxTailSeconds);
            if (! seconds)
                return parsed;
            options.tailSeconds = *seconds;
        }
        else if (name == "--set")
        {
            const auto value = takeValue();
            if (! value || ! value->containsChar ('='))
                return fail ("--set needs ID=VALUE" + (value ? ", not '" + *value + "'" : juce::String()));

            const auto id = value->upToFirstOccurrenceOf ("=", false, false).trim();
            const auto text = value->fromFirstOccurrenceOf ("=", false, false);
            const auto number = parseNumber (text);
            if (id.isEmpty())
                return fail ("--set needs a parameter ID before '=' in '" + *value + "'");
            if (! number)
                return fail ("--set " + id + ": '" + text + "' is not a number");
            options.settings.emplace_back (id, *number);
        }
        else
        {
            return fail ("unknown option '" + arguments[i] + "' (see --help)");
        }
    }

    return parsed;
}
