// What a host learns from the built bundles: identity, parameters, programs, layouts, tail and
// state, each format through its own wrapper.

#include "HostedPlugin.h"

#include <gtest/gtest.h>

using host::Format;

namespace
{
class HostContract : public testing::TestWithParam<Format>
{
protected:
    host::Host host;
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    std::unique_ptr<juce::AudioPluginInstance> load()
    {
        juce::String error;
        auto plugin = host.load (GetParam(), kRate, kBlock, error);
        EXPECT_NE (plugin, nullptr) << error;
        return plugin;
    }

    bool isVst3() const { return GetParam() == Format::vst3; }

    // One block of silence, prepared on the message thread and processed on an audio thread of
    // its own, as a DAW does: the host learns of the plug-in's own changes only from a block.
    static void processSilence (juce::AudioPluginInstance& plugin)
    {
        host::render (plugin, {}, kBlock, kBlock, kRate);
        host::runMessageLoop();
    }

    static juce::AudioProcessorParameter& parameter (juce::AudioPluginInstance& plugin, const char* name)
    {
        auto* found = host::parameterNamed (plugin, name);
        if (found == nullptr)
            throw std::runtime_error (std::string ("no parameter ") + name);
        return *found;
    }

    static void setText (juce::AudioPluginInstance& plugin, const char* name, const juce::String& plain)
    {
        auto& p = parameter (plugin, name);
        p.setValueNotifyingHost (p.getValueForText (plain));
    }

    // The host's program number for a program name: LV2 lists them in the manifest's order.
    static int programNumber (juce::AudioPluginInstance& plugin, const juce::String& name)
    {
        for (int i = 0; i < plugin.getNumPrograms(); ++i)
            if (plugin.getProgramName (i) == name)
                return i;
        return -1;
    }
};

struct ParameterRow
{
    const char* name;
    double defaultValue; // plain units
    const char* defaultText;
};

// The host's parameter order, with each default and its text as the plug-in writes it.
const ParameterRow kParameters[] = {
    { "Op1 Ratio", 1.0, "1.00\xc3\x97" },
    { "Op1 Level", 0.9, "90 %" },
    { "Op1 Attack", 0.005, "5 ms" },
    { "Op1 Decay", 0.5, "500 ms" },
    { "Op1 Sustain", 0.7, "70 %" },
    { "Op1 Release", 0.4, "400 ms" },
    { "Op2 Ratio", 1.0, "1.00\xc3\x97" },
    { "Op2 Level", 0.6, "60 %" },
    { "Op2 Attack", 0.005, "5 ms" },
    { "Op2 Decay", 0.5, "500 ms" },
    { "Op2 Sustain", 0.7, "70 %" },
    { "Op2 Release", 0.4, "400 ms" },
    { "Op3 Ratio", 2.0, "2.00\xc3\x97" },
    { "Op3 Level", 0.0, "0 %" },
    { "Op3 Attack", 0.005, "5 ms" },
    { "Op3 Decay", 0.5, "500 ms" },
    { "Op3 Sustain", 0.7, "70 %" },
    { "Op3 Release", 0.4, "400 ms" },
    { "Op4 Ratio", 3.0, "3.00\xc3\x97" },
    { "Op4 Level", 0.0, "0 %" },
    { "Op4 Attack", 0.005, "5 ms" },
    { "Op4 Decay", 0.5, "500 ms" },
    { "Op4 Sustain", 0.7, "70 %" },
    { "Op4 Release", 0.4, "400 ms" },
    { "Algorithm", 0.0, "Chain" },
    { "Feedback", 0.0, "0 %" },
    { "Glide", 0.0, "0 %" },
    { "Drive", 0.1, "10 %" },
    { "Volume", -10.0, "-10.0 dB" },
};

const char* const kPrograms[] = { "E-Piano", "FM Bell", "FM Bass", "Glass Pad", "Metallic Stab", "Additive Organ" };
} // namespace

TEST_P (HostContract, IsAnInstrumentWithMidiInAndNoMidiOut)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    const auto description = plugin->getPluginDescription();

    EXPECT_EQ (description.name, "OXA QUOR");
    EXPECT_EQ (description.manufacturerName, "OXA");
    EXPECT_TRUE (description.isInstrument);
    EXPECT_TRUE (plugin->acceptsMidi());
    EXPECT_FALSE (plugin->producesMidi());
    EXPECT_EQ (plugin->getTotalNumInputChannels(), 0);
    EXPECT_EQ (plugin->getTotalNumOutputChannels(), 2);
    EXPECT_TRUE (plugin->hasEditor());
}

TEST_P (HostContract, ShowsThe29ParametersWithTheirDefaults)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // Ours in our order; what the wrapper adds after them: VST3 a bypass, the program as a
    // parameter and hidden MIDI-controller parameters (how VST3 hosts send wheel and pedal);
    // LV2 a bypass. JUCE's LV2 host lists parameters by URI, in alphabetical order.
    juce::StringArray ours, added;
    for (auto* p : plugin->getParameters())
    {
        const auto name = p->getName (64);
        const bool isOurs = std::any_of (std::begin (kParameters),
                                         std::end (kParameters),
                                         [&] (const ParameterRow& row) { return name == row.name; });
        if (isOurs)
            ours.add (name);
        else
            added.add (name);
    }

    juce::StringArray expected;
    for (const auto& row : kParameters)
        expected.add (row.name);

    if (isVst3())
    {
        EXPECT_EQ (ours, expected);
        EXPECT_EQ (added[0], "Bypass");
        EXPECT_EQ (added[1], "Program");
        for (int i = 2; i < added.size(); ++i)
            ASSERT_TRUE (added[i].startsWith ("MIDI CC ")) << added[i];
    }
    else
    {
        auto sorted = expected;
        sorted.sortNatural();
        EXPECT_EQ (ours, sorted);
        EXPECT_EQ (added, juce::StringArray ("Bypass"));
    }

    for (const auto& row : kParameters)
    {
        auto& p = parameter (*plugin, row.name);
        EXPECT_EQ (p.getValue(), p.getDefaultValue()) << row.name;

        // VST3 hosts show the plug-in's own texts; JUCE's LV2 host shows the plain number.
        if (isVst3())
            EXPECT_EQ (p.getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (row.defaultText))) << row.name;
        else if (juce::String (row.name) != "Algorithm")
            EXPECT_NEAR (p.getCurrentValueAsText().getDoubleValue(), row.defaultValue, 1.0e-6) << row.name;
        else
            EXPECT_EQ (p.getCurrentValueAsText(), "Chain");
    }

    // The choice is a menu of the six algorithms in both formats. JUCE 7's LV2 host reads the
    // scale points' labels as Latin-1, so the arrow of "3→Carrier" arrives garbled there (the
    // bundle holds it as UTF-8; lilv reads it right).
    auto& algorithm = parameter (*plugin, "Algorithm");
    EXPECT_EQ (algorithm.getNumSteps(), 6);
    EXPECT_EQ (algorithm.getText (1.0f, 64), "Additive");
    const auto third = algorithm.getText (0.4f, 64);
    if (isVst3())
        EXPECT_EQ (third,
                   juce::String (juce::CharPointer_UTF8 ("3\xe2\x86\x92"
                                                         "Carrier")));
    else
        EXPECT_TRUE (third.startsWith ("3") && third.endsWith ("Carrier")) << third;
}

TEST_P (HostContract, OffersTheSixFactoryPrograms)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);
    ASSERT_EQ (plugin->getNumPrograms(), 6);

    juce::StringArray names;
    for (int i = 0; i < plugin->getNumPrograms(); ++i)
        names.add (plugin->getProgramName (i));

    // VST3 keeps the bank's order; JUCE's LV2 host returns the presets in an order of its own.
    juce::StringArray expected (kPrograms, 6);
    if (! isVst3())
    {
        expected.sortNatural();
        names.sortNatural();
    }
    EXPECT_EQ (names, expected);
}

TEST_P (HostContract, TakesMonoAndStereoAndRefusesWiderLayouts)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    const std::pair<juce::AudioChannelSet, bool> cases[] = {
        { juce::AudioChannelSet::mono(), isVst3() }, // LV2: the ports are fixed, a host cannot ask
        { juce::AudioChannelSet::stereo(), true },        { juce::AudioChannelSet::createLCR(), false },
        { juce::AudioChannelSet::quadraphonic(), false }, { juce::AudioChannelSet::create5point1(), false },
    };

    for (const auto& [set, accepted] : cases)
    {
        auto layout = plugin->getBusesLayout();
        ASSERT_EQ (layout.outputBuses.size(), 1);
        layout.outputBuses.getReference (0) = set;
        EXPECT_EQ (plugin->checkBusesLayoutSupported (layout), accepted) << set.getDescription();
    }
}

TEST_P (HostContract, ReportsTheTailWhereTheFormatCarriesIt)
{
    auto plugin = load();
    ASSERT_NE (plugin, nullptr);

    // JUCE's LV2 host does not read a tail; the VST3 wrapper reports it in samples.
    EXPECT_EQ (plugin->getTailLengthSeconds(), isVst3() ? 8.0 : 0.0);
}

TEST_P (HostContract, AStateMovesEveryValueAndTheProgramToAnotherInstance)
{
    auto source = load();
    auto target = load();
    ASSERT_TRUE (source != nullptr && target != nullptr);

    // A program is applied in the block after it is selected; the edits come after it.
    source->setCurrentProgram (programNumber (*source, "Glass Pad"));
    processSilence (*source);
    juce::Random random (7);
    for (const auto& row : kParameters)
        parameter (*source, row.name).setValueNotifyingHost (random.nextFloat());
    processSilence (*source);

    host::restore (*target, host::stateOf (*source));
    processSilence (*target);

    // VST3 hosts show the plug-in's texts. JUCE's LV2 host shows the plain value it last set or
    // was told of, which the plug-in may have snapped to its interval since (0.1 at most, volume's):
    // equal within half a step.
    for (const auto& row : kParameters)
    {
        const auto moved = parameter (*target, row.name).getCurrentValueAsText();
        const auto original = parameter (*source, row.name).getCurrentValueAsText();
        if (isVst3())
            EXPECT_EQ (moved, original) << row.name;
        else
            EXPECT_NEAR (moved.getDoubleValue(), original.getDoubleValue(), 0.05) << row.name;
    }
    if (isVst3())
    {
        EXPECT_EQ (target->getCurrentProgram(), 3);
    }
}

TEST_P (HostContract, AReopenedProjectKeepsTheUsersChangeToAProgram)
{
    // The user picks "FM Bell", turns "Op2 Level" to 30 %, saves the project.
    auto saved = load();
    ASSERT_NE (saved, nullptr);
    const int fmBell = programNumber (*saved, "FM Bell");
    saved->setCurrentProgram (fmBell);
    processSilence (*saved);
    setText (*saved, "Op2 Level", "0.3");
    processSilence (*saved);
    const auto project = host::stateOf (*saved);

    // Reopening, a VST3 host may select the remembered program on the fresh instance before it
    // restores the state, or only after; then it runs and may select the program again. An LV2
    // host restores the state and runs (selecting a preset there loads it).
    for (const bool selectFirst : { true, false })
    {
        SCOPED_TRACE (selectFirst ? "program selected before the restore" : "program selected after the restore");
        auto reopened = load();
        ASSERT_NE (reopened, nullptr);
        if (isVst3() && selectFirst)
            reopened->setCurrentProgram (fmBell);
        host::restore (*reopened, project);
        processSilence (*reopened);
        if (isVst3())
        {
            EXPECT_EQ (reopened->getCurrentProgram(), fmBell);
            reopened->setCurrentProgram (fmBell);
            processSilence (*reopened);
        }

        // What the plug-in holds, as the next project save and a fresh instance see it.
        auto again = load();
        ASSERT_NE (again, nullptr);
        host::restore (*again, host::stateOf (*reopened));
        processSilence (*again);
        EXPECT_NEAR (parameter (*again, "Op2 Level").getValue(), 0.3f, 1.0e-6f);
        EXPECT_EQ (parameter (*again, "Op2 Ratio").getCurrentValueAsText(),
                   isVst3() ? juce::String (juce::CharPointer_UTF8 ("3.50\xc3\x97")) : juce::String ("3.5"))
            << "FM Bell's own ratio";
    }
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          HostContract,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& format) { return std::string (host::formatName (format.param)); });
