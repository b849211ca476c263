/*
 * Turns each table row, in table order, into a framework parameter with the row's ID, the version
 * hint and the row's name, so hosts list the parameters in table() order. The choice row becomes a
 * choice parameter defaulting to its index. Every other row becomes a float parameter with the
 * row's range, default and its text and value rules.
 */
#include "Parameters.h"

namespace Params
{
juce::AudioProcessorValueTreeState::ParameterLayout createLayout()
{
    std::vector<std::unique_ptr<juce::RangedAudioParameter>> parameters;

    for (const auto& spec : table())
    {
        const juce::ParameterID id { spec.id, kVersionHint };

        if (spec.isChoice)
            parameters.push_back (
                std::make_unique<juce::AudioParameterChoice> (id, spec.name, spec.choices, (int) spec.defaultValue));
        else
            parameters.push_back (
                std::make_unique<juce::AudioParameterFloat> (id,
                                                             spec.name,
                                                             spec.range,
                                                             spec.defaultValue,
                                                             juce::AudioParameterFloatAttributes()
                                                                 .withStringFromValueFunction (spec.text)
                                                                 .withValueFromStringFunction (spec.value)));
    }

    return { parameters.begin(), parameters.end() };
}
} // namespace Params
