// The LV2 bundle as hosts read it.

#include <juce_core/juce_core.h>

#include <gtest/gtest.h>

#ifdef QUOR_LV2_BUNDLE

namespace
{
// The bundle directory whose path the build passes in QUOR_LV2_BUNDLE. Without that definition,
// none of these tests are compiled.
juce::File bundle()
{
    return juce::File (juce::CharPointer_UTF8 (QUOR_LV2_BUNDLE));
}
} // namespace

TEST (Lv2Bundle, ManifestNamesThePluginByAnHttpsUri)
{
    const auto manifest = bundle().getChildFile ("manifest.ttl").loadFileAsString();
    EXPECT_TRUE (manifest.contains ("<https://oxa.audio/plugins/quor>\n\ta lv2:Plugin")) << manifest;
    EXPECT_FALSE (manifest.contains ("<OXA QUOR>"));
}

TEST (Lv2Bundle, AlgorithmScalePointsAreChoiceIndices)
{
    const auto dsp = bundle().getChildFile ("dsp.ttl").loadFileAsString();
    // Cuts out the algo port's block, from the line after its subject up to the first blank line.
    const auto algo =
        dsp.fromFirstOccurrenceOf ("plug:algo\n", false, false).upToFirstOccurrenceOf ("\n\n", false, false);
    // Six choices give indices 0 to 5.
    ASSERT_TRUE (algo.contains ("lv2:maximum 5")) << algo;

    const char* names[] = { "Chain",
                            "Twin Stack",
                            "3\xe2\x86\x92"
                            "Carrier",
                            "Y-Stack",
                            "Parallel",
                            "Additive" };
    // Each label must sit directly before its rdf:value, which is the choice's index.
    for (int i = 0; i < 6; ++i)
    {
        const auto label = "rdfs:label \"" + juce::String (juce::CharPointer_UTF8 (names[i])) + "\" ;\n\t\trdf:value "
                           + juce::String (i) + " ;";
        EXPECT_TRUE (algo.contains (label)) << label;
    }
}

TEST (Lv2Bundle, LilvListsThePlugin)
{
    if (! juce::File ("/usr/bin/lv2info").existsAsFile())
        GTEST_SKIP() << "lilv-utils is not installed";

    juce::ChildProcess lv2info;
    // LV2_PATH points at the bundle's parent directory so lv2info finds this bundle. The shell
    // runs env so the variable is set for lv2info alone.
    const auto command = "env LV2_PATH=" + bundle().getParentDirectory().getFullPathName().quoted()
                         + " lv2info https://oxa.audio/plugins/quor";
    ASSERT_TRUE (lv2info.start (juce::StringArray { "/bin/sh", "-c", command }));
    const auto output = lv2info.readAllProcessOutput();
    EXPECT_EQ (lv2info.getExitCode(), 0u) << output;
    // The plugin's name must appear in lv2info's output.
    EXPECT_TRUE (output.contains ("OXA QUOR")) << output;
}

#endif
