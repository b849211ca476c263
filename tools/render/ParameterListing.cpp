/*
 * Formats a processor's parameters and factory programs as fixed-width text tables. Each row pads
 * its columns with padded, numbers go through %g, and choice parameters list their items instead
 * of a numeric range.
 */
#include "ParameterListing.h"

#include <cstdio>

namespace
{
// %g keeps six significant digits in the shortest form: 0.5 stays 0.5, 20000 stays 20000, and
// 1234567 becomes 1.23457e+06.
juce::String number (double value)
{
    char text[32];
    std::snprintf (text, sizeof (text), "%g", value);
    return text;
}

juce::String padded (const juce::String& text, int width)
{
    // At least one space always follows, so a text as wide as its column or wider stays apart from
    // the next column; "gain" in a width of 12 gets 8 spaces.
    return text + juce::String::repeatedString (" ", juce::jmax (1, width - text.length()));
}

juce::String describeRange (const juce::RangedAudioParameter& parameter)
{
    // Choice parameters list index=name pairs such as "0=A, 1=B", because their index range alone
    // would not say what each value means.
    if (auto* choice = dynamic_cast<const juce::AudioParameterChoice*> (&parameter))
    {
        juce::StringArray items;
        for (int i = 0; i < choice->choices.size(); ++i)
            items.add (juce::String (i) + "=" + choice->choices[i]);
        return items.joinIntoString (", ");
    }

    const auto& range = parameter.getNormalisableRange();
    auto text = number (range.start) + ".." + number (range.end) + " step " + number (range.interval);
    // The skew is shown only when the range is not linear.
    if (range.skew != 1.0f)
        text << " skew " << number (range.skew);
    return text;
}
} // namespace

juce::String describeParameters (const juce::AudioProcessor& processor)
{
    juce::String listing;
    listing << padded ("ID", 12) << padded ("NAME", 14) << padded ("DEFAULT", 10) << padded ("TEXT", 12) << "RANGE\n";

    for (auto* parameter : processor.getParameters())
    {
        auto* ranged = dynamic_cast<const juce::RangedAudioParameter*> (parameter);
        if (ranged == nullptr)
            continue;

        // The default is stored normalised; it is converted to a plain value for DEFAULT and
        // turned into text by the parameter itself for TEXT.
        const float normalisedDefault = ranged->getDefaultValue();
        listing << padded (ranged->getParameterID(), 12) << padded (ranged->getName (64), 14)
                << padded (number (ranged->convertFrom0to1 (normalisedDefault)), 10)
                << padded (ranged->getText (normalisedDefault, 64), 12) << describeRange (*ranged) << "\n";
    }

    return listing;
}

juce::String describePrograms (juce::AudioProcessor& processor)
{
    juce::String listing;
    listing << padded ("PROGRAM", 9) << "NAME\n";

    for (int i = 0; i < processor.getNumPrograms(); ++i)
        listing << padded (juce::String (i), 9) << processor.getProgramName (i) << "\n";

    return listing;
}
