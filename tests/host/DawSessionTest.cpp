// A real DAW: Ardour, headless through its Lua session tool, with the shipped bundles. Creates a
// session with OXA QUOR on a MIDI track, bounces, changes "volume", the program and "Op2 Level"
// with a save and a reopen in a fresh process between each, and holds every bounce against what
// quor-render makes of the same note and settings.

#include "HostedPlugin.h"
#include "support/CommandLine.h"

#include <juce_audio_formats/juce_audio_formats.h>

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

using host::Format;

namespace
{
const juce::File kArdourLua ("/usr/bin/ardour7-lua");
const juce::File kVst3Scanner ("/usr/lib/ardour7/ardour-vst3-scanner");

juce::File sessionScript()
{
    return juce::File (juce::CharPointer_UTF8 (QUOR_SOURCE_DIR)).getChildFile ("tests/daw/session.lua");
}

// Runs one ardour7-lua process until its script says ALL DONE (or FAILED), then ends it: Ardour
// can hang or crash while tearing down after the work is done. Returns what it printed.
juce::String runArdour (const juce::StringArray& arguments, int timeoutSeconds = 90)
{
    juce::ChildProcess process;
    if (! process.start (arguments, juce::ChildProcess::wantStdOut | juce::ChildProcess::wantStdErr))
        return "FAILED could not start " + arguments[0];

    std::atomic<bool> finished { false };
    std::thread watchdog (
        [&]
        {
            for (int tick = 0; tick < timeoutSeconds * 10 && ! finished; ++tick)
                juce::Thread::sleep (100);
            process.kill();
        });

    juce::String output;
    char chunk[4096];
    for (;;)
    {
        const int read = process.readProcessOutput (chunk, sizeof (chunk));
        if (read <= 0)
            break;
        output += juce::String::fromUTF8 (chunk, read);
        if (output.contains ("ALL DONE") || output.contains ("FAILED "))
            break;
    }

    finished = true;
    watchdog.join();
    process.kill();
    return output;
}

// The values of "KEY rest..." lines.
juce::StringArray linesStartingWith (const juce::String& output, const juce::String& key)
{
    juce::StringArray found;
    for (const auto& line : juce::StringArray::fromLines (output))
        if (line.startsWith (key + " "))
            found.add (line.fromFirstOccurrenceOf (key + " ", false, false));
    return found;
}

class DawSession : public testing::TestWithParam<Format>
{
protected:
    static constexpr const char* kEnvironment[] = { "HOME",          "XDG_CONFIG_HOME", "XDG_CACHE_HOME",
                                                    "XDG_DATA_HOME", "LV2_PATH",        "VST3_PATH" };
    juce::StringPairArray saved;
    juce::TemporaryFile scratch { "quor-daw-test" };
    juce::File dir, session;

    bool isVst3() const { return GetParam() == Format::vst3; }

    void SetUp() override
    {
        ASSERT_TRUE (kArdourLua.existsAsFile()) << "Ardour is missing (scripts/install-deps.sh installs it)";
        ASSERT_TRUE ((dir = scratch.getFile()).createDirectory());
        session = dir.getChildFile ("quor");

        // Ardour's configuration and plug-in cache live in the scratch folder; it finds the
        // bundles where the host tests do.
        for (const char* variable : kEnvironment)
            if (const char* value = getenv (variable))
                saved.set (variable, value);
        for (const char* variable : { "HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "XDG_DATA_HOME" })
            setenv (variable, dir.getChildFile (variable).getFullPathName().toRawUTF8(), 1);
        setenv ("LV2_PATH", host::lv2Folder().getFullPathName().toRawUTF8(), 1);
        setenv ("VST3_PATH", host::vst3Bundle().getParentDirectory().getFullPathName().toRawUTF8(), 1);

        // Ardour knows a VST3 plug-in only from its scanner's cache.
        if (isVst3())
        {
            setenv ("LD_LIBRARY_PATH", "/usr/lib/ardour7", 1);
            const auto scan =
                test::runCommand (kVst3Scanner.getFullPathName(), { "-f", host::vst3Bundle().getFullPathName() }, dir);
            unsetenv ("LD_LIBRARY_PATH");
            ASSERT_EQ (scan.exitCode, 0) << scan.out << scan.err;

            // The scanner dates its cache to the whole second, and Ardour takes a cache older than
            // the plug-in for stale: right after a build that can be the case.
            const auto caches = dir.findChildFiles (juce::File::findFiles, true, "*.v3i");
            ASSERT_FALSE (caches.isEmpty()) << scan.out << scan.err;
            for (const auto& cache : caches)
                cache.setLastModificationTime (juce::Time::getCurrentTime() + juce::RelativeTime::seconds (1));
        }
    }

    void TearDown() override
    {
        for (const char* variable : kEnvironment)
        {
            if (saved.containsKey (variable))
                setenv (variable, saved[variable].toRawUTF8(), 1);
            else
                unsetenv (variable);
        }
        dir.deleteRecursively();
    }

    // One process: the script's actions on the session; fails the test on FAILED or no ALL DONE.
    juce::String ardour (const juce::StringArray& actions)
    {
        juce::StringArray arguments { kArdourLua.getFullPathName(),
                                      sessionScript().getFullPathName(),
                                      "--",
                                      isVst3() ? "vst3" : "lv2",
                                      session.getFullPathName() };
        arguments.addArray (actions);
        const auto output = runArdour (arguments);
        EXPECT_TRUE (output.contains ("ALL DONE") && ! output.contains ("FAILED "))
            << actions.joinIntoString (" ") << ":\n"
            << output;
        return output;
    }

    // How this format's controls take a value: LV2 plain, VST3 normalised (asked of the plug-in).
    juce::String controlValue (const char* name, const juce::String& plain)
    {
        if (! isVst3())
            return plain;

        host::Host host;
        juce::String error;
        auto plugin = host.load (Format::vst3, 48000.0, 512, error);
        auto* parameter = plugin != nullptr ? host::parameterNamed (*plugin, name) : nullptr;
        return parameter != nullptr ? juce::String (parameter->getValueForText (plain), 9) : juce::String();
    }

    // The bounce a process reported, both channels.
    juce::AudioBuffer<float> bounced (const juce::String& output, const juce::String& label)
    {
        for (const auto& bounce : linesStartingWith (output, "BOUNCE"))
        {
            if (bounce.upToFirstOccurrenceOf (" ", false, false) != label)
                continue;

            // "label LEFT RIGHT": the paths have no spaces (Ardour names them label%L.wav).
            const auto files = juce::StringArray::fromTokens (bounce, " ", "");
            const auto left = host::readWav (juce::File (files[1])), right = host::readWav (juce::File (files[2]));
            juce::AudioBuffer<float> stereo (2, left.getNumSamples());
            if (left.getNumSamples() == 0 || right.getNumSamples() != left.getNumSamples())
                return {};
            stereo.copyFrom (0, 0, left, 0, 0, left.getNumSamples());
            stereo.copyFrom (1, 0, right, 0, 0, right.getNumSamples());
            return stereo;
        }
        ADD_FAILURE() << "no bounce " << label;
        return {};
    }

    // quor-render's output for the session's own note file and the settings.
    juce::AudioBuffer<float> rendered (const juce::StringArray& settings)
    {
        const auto notes = session.findChildFiles (juce::File::findFiles, true, "notes*.mid");
        if (notes.isEmpty())
        {
            ADD_FAILURE() << "the session has no note file";
            return {};
        }

        const auto wav = dir.getNonexistentChildFile ("reference", ".wav");
        juce::StringArray arguments { "--midi", notes[0].getFullPathName(), "--tail", "1", "--block", "1024",
                                      "--out",  wav.getFullPathName(),      "--quiet" };
        arguments.addArray (settings);
        const auto run = test::runCommand (QUOR_RENDER_EXE, arguments, dir);
        EXPECT_EQ (run.exitCode, 0) << run.err;
        return host::readWav (wav);
    }

    static void expectSameSound (const juce::AudioBuffer<float>& daw, const juce::AudioBuffer<float>& expected)
    {
        ASSERT_EQ (daw.getNumChannels(), 2);
        ASSERT_EQ (daw.getNumSamples(), expected.getNumSamples());
        ASSERT_GT (expected.getMagnitude (0, expected.getNumSamples()), 0.05f);

        // A4 starts at beat 1 (sample 24000): silence, exactly 0, before it.
        EXPECT_EQ (daw.getMagnitude (0, 24000), 0.0f) << "a click before the note";
        for (int c = 0; c < 2; ++c)
            for (int n = 0; n < daw.getNumSamples(); ++n)
                if (std::memcmp (daw.getReadPointer (c, n), expected.getReadPointer (c, n), sizeof (float)) != 0)
                {
                    ADD_FAILURE() << "channel " << c << " differs from sample " << n << ": " << daw.getSample (c, n)
                                  << " in the DAW, " << expected.getSample (c, n) << " rendered";
                    return;
                }
    }

    // The VST3 control's value as Ardour read it after opening.
    static double valueAfterOpening (const juce::String& output, const juce::String& name)
    {
        for (const auto& value : linesStartingWith (output, "VALUE"))
            if (value.upToLastOccurrenceOf (" ", false, false) == name)
                return value.fromLastOccurrenceOf (" ", false, false).getDoubleValue();
        return -1.0;
    }
};
} // namespace

TEST_P (DawSession, EveryReopenedProjectSoundsAsItWasSaved)
{
    const auto volume = controlValue ("Volume", "-6");
    const auto op2Level = controlValue ("Op2 Level", "0.3");

    ardour ({ "create" });

    const auto first = ardour ({ "open", "bounce:first", "set:volume:Volume:" + volume, "save" });
    expectSameSound (bounced (first, "first"), rendered ({}));

    const auto second = ardour ({ "open", "values", "bounce:second", "program:FM Bell", "save" });
    expectSameSound (bounced (second, "second"), rendered ({ "--set", "volume=-6" }));

    const auto third = ardour ({ "open", "values", "bounce:third", "set:op2_level:Op2 Level:" + op2Level, "save" });
    expectSameSound (bounced (third, "third"), rendered ({ "--program", "1", "--set", "volume=-6" }));

    const auto fourth = ardour ({ "open", "values", "bounce:fourth" });
    expectSameSound (bounced (fourth, "fourth"),
                     rendered ({ "--program", "1", "--set", "volume=-6", "--set", "op2_level=0.3" }));

    // Ardour reads VST3 controls back (LV2 properties it cannot): each reopened project holds
    // what was saved.
    if (isVst3())
    {
        EXPECT_NEAR (valueAfterOpening (second, "Volume"), volume.getDoubleValue(), 1.0e-6);
        EXPECT_NEAR (valueAfterOpening (third, "Op2 Level"), 0.7, 1.0e-6) << "FM Bell's";
        EXPECT_NEAR (valueAfterOpening (fourth, "Op2 Level"), 0.3, 1.0e-6);
        EXPECT_NEAR (valueAfterOpening (fourth, "Volume"), volume.getDoubleValue(), 1.0e-6);
    }
}

INSTANTIATE_TEST_SUITE_P (Formats,
                          DawSession,
                          testing::Values (Format::vst3, Format::lv2),
                          [] (const auto& format) { return std::string (host::formatName (format.param)); });
