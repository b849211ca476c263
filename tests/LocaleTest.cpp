// Under a decimal-comma locale, as a host or a shell may run us: numbers are written and read in
// the C notation everywhere, and a saved state restores the same values.

#include "support/CommandLine.h"
#include "support/RenderHarness.h"

#include "RenderOptions.h"

#include <gtest/gtest.h>

#include <clocale>

namespace
{
// Locale name the fixture switches to. It must be generated on the machine or SetUp fails.
constexpr const char* kDecimalComma = "de_DE.UTF-8";

// Switches this process (and the programs it starts) to the German locale, and back afterwards.
class DecimalCommaLocale : public test::ToolTest
{
protected:
    // The locale in force before SetUp, which TearDown restores.
    std::string previous;

    void SetUp() override
    {
        test::ToolTest::SetUp();
        // Querying with null returns the current locale name. It is copied into a string because a
        // later setlocale call may overwrite the returned buffer.
        previous = std::setlocale (LC_ALL, nullptr);
        ASSERT_NE (std::setlocale (LC_ALL, kDecimalComma), nullptr)
            << kDecimalComma << " is not generated (scripts/install-deps.sh generates it)";
        // Confirms the locale really uses a comma, so the tests below exercise a comma decimal
        // point rather than silently running under C.
        ASSERT_STREQ (std::localeconv()->decimal_point, ",");
        // The environment variable reaches child processes such as the renderer binary, which
        // setlocale alone does not.
        setenv ("LC_ALL", kDecimalComma, 1);
    }

    void TearDown() override
    {
        // Undoes SetUp in reverse order before the base fixture tears down.
        unsetenv ("LC_ALL");
        std::setlocale (LC_ALL, previous.c_str());
        test::ToolTest::TearDown();
    }
};
} // namespace

TEST_F (DecimalCommaLocale, ValueTextsAreWrittenAndReadAsInC)
{
    struct Case
    {
        const char* id;
        float plain;
        const char* text;
    };
    // Each case sets a parameter's plain value, then expects its display text and that this text
    // parses back to the same raw value.
    const Case cases[] = {
        { "volume", -3.5f, "-3.5 dB" }, { "op1_ratio", 1.25f, "1.25\xc3\x97" },
        { "op1_atk", 1.5f, "1.50 s" },  { "op2_rel", 0.25f, "250 ms" },
        { "drive", 0.5f, "50 %" },
    };

    QuorProcessor processor;
    for (const auto& c : cases)
    {
        auto* parameter = processor.apvts.getParameter (c.id);
        ASSERT_NE (parameter, nullptr) << c.id;
        test::setPlain (processor, c.id, c.plain);
        EXPECT_EQ (parameter->getCurrentValueAsText(), juce::String (juce::CharPointer_UTF8 (c.text))) << c.id;
        // Parsing the text and converting the 0-to-1 result back to the plain range must give
        // exactly the stored value, so a parser that read the comma locale would fail here.
        EXPECT_EQ (parameter->convertFrom0to1 (parameter->getValueForText (parameter->getCurrentValueAsText())),
                   test::raw (processor, c.id))
            << c.id << ": the text reads back as the value";
    }
}

TEST_F (DecimalCommaLocale, ASavedStateRestoresTheSameValues)
{
    QuorProcessor source;
    source.setCurrentProgram (4);
    // A fixed seed keeps the random parameter values the same on every run.
    juce::Random random (11);
    for (auto* parameter : source.getParameters())
        parameter->setValueNotifyingHost (random.nextFloat());

    juce::MemoryBlock blob, again;
    source.getStateInformation (blob);
    QuorProcessor target;
    target.setStateInformation (blob.getData(), (int) blob.getSize());
    target.getStateInformation (again);

    for (auto* parameter : source.getParameters())
    {
        const auto id = dynamic_cast<juce::RangedAudioParameter*> (parameter)->getParameterID();
        EXPECT_EQ (test::raw (target, id.toRawUTF8()), test::raw (source, id.toRawUTF8())) << id;
    }
    // The restored processor must write back byte-identical state.
    EXPECT_EQ (again, blob);
}

TEST_F (DecimalCommaLocale, TheRendererReadsNumbersInCNotation)
{
    EXPECT_EQ (parseNumber ("-3.5"), -3.5);
    EXPECT_EQ (parseNumber ("+0.25"), 0.25);
    // Rejected outright rather than read as -3 or -3.5.
    EXPECT_EQ (parseNumber ("-3,5"), std::nullopt) << "a comma is not a decimal point on the command line";

    const auto parsed = parseRenderOptions ({ "--set", "volume=-3.5", "--tail", "0.5" }, dir);
    ASSERT_TRUE (parsed.error.isEmpty()) << parsed.error;
    ASSERT_EQ (parsed.options.settings.size(), 1u);
    EXPECT_EQ (parsed.options.settings[0].value, -3.5);
    EXPECT_EQ (parsed.options.tailSeconds, 0.5);

    // The binary, started with LC_ALL set: -3.5 dB renders exactly as under the C locale.
    auto render = [this] (const char* out)
    {
        const auto file = dir.getChildFile (out).getFullPathName();
        return test::runCommand (
            QUOR_RENDER_EXE, { "--set", "volume=-3.5", "--tail", "0.5", "--quiet", "--out", file }, dir);
    };
    // The first render inherits LC_ALL. After unsetenv the second runs without it, and the two WAV
    // files must match byte for byte.
    ASSERT_EQ (render ("german.wav").exitCode, 0);
    unsetenv ("LC_ALL");
    ASSERT_EQ (render ("c.wav").exitCode, 0);

    juce::MemoryBlock german, c;
    ASSERT_TRUE (dir.getChildFile ("german.wav").loadFileAsData (german));
    ASSERT_TRUE (dir.getChildFile ("c.wav").loadFileAsData (c));
    EXPECT_EQ (german, c);
}
