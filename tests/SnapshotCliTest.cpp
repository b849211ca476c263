// quor-snapshot end to end: the editor painted into a PNG without a display.

#include "support/CommandLine.h"
#include "support/ImageChecks.h"
#include "ui/Theme.h"

#include <juce_graphics/juce_graphics.h>

namespace
{
// Runs the snapshot tool from its test, using the inherited dir as working directory and as the
// place for output files.
class SnapshotCli : public test::ToolTest
{
protected:
    test::RunResult run (const juce::StringArray& arguments)
    {
        // Runs the tool as env -u DISPLAY <tool> ..., so it starts with DISPLAY removed from its
        // environment and must paint without a display.
        juce::StringArray withoutDisplay { "-u", "DISPLAY", QUOR_SNAPSHOT_EXE };
        withoutDisplay.addArray (arguments);
        return test::runCommand ("env", withoutDisplay, dir);
    }
};

} // namespace

// Each check counts pixels of a theme colour inside a fixed rectangle of the 960 by 640 image and
// demands a minimum, so moving the title, meter or selector in the layout breaks these numbers.
TEST_F (SnapshotCli, PaintsTheEditorWithActivityIntoAPng)
{
    const auto png = dir.getChildFile ("editor.png");
    const auto result =
        run ({ "--out", png.getFullPathName(), "--program", "3", "--set", "volume=-20", "--notes", "60,64,67" });
    ASSERT_EQ (result.exitCode, 0) << result.err;
    EXPECT_TRUE (result.err.isEmpty()) << result.err;

    const auto image = juce::ImageFileFormat::loadFrom (png);
    ASSERT_TRUE (image.isValid());
    EXPECT_EQ (image.getWidth(), 960);
    EXPECT_EQ (image.getHeight(), 640);

    // The colours come from the theme the editor paints with, so a theme change moves the expected
    // colours along with it.
    const auto& theme = oxa::ui::mutableTheme();
    EXPECT_GT (test::countPixels (image, theme.text, 40, { 20, 28, 120, 30 }), 40) << "the product name is drawn";
    EXPECT_GT (test::countPixels (image, theme.accent, 20, { 708, 26, 58, 26 }), 100) << "the meter shows the notes";
    EXPECT_GT (test::countPixels (image, theme.text, 40, { 776, 32, 162, 28 }), 20) << "\"Glass Pad\" in the selector";
}

// Two runs with the same arguments must write byte-identical files.
TEST_F (SnapshotCli, IsReproducible)
{
    const auto a = dir.getChildFile ("a.png"), b = dir.getChildFile ("b.png");
    ASSERT_EQ (run ({ "--out", a.getFullPathName() }).exitCode, 0);
    ASSERT_EQ (run ({ "--out", b.getFullPathName() }).exitCode, 0);

    juce::MemoryBlock first, second;
    a.loadFileAsData (first);
    b.loadFileAsData (second);
    EXPECT_EQ (first, second);
}

// Each case is wrong in one way: no --out, program 9, an unknown parameter, a non-numeric value,
// note 300, an output directory that does not exist, or an unknown flag.
TEST_F (SnapshotCli, BadInputFailsWithOneLine)
{
    const auto png = dir.getChildFile ("x.png").getFullPathName();
    const juce::StringArray cases[] = {
        { "--program", "2" },
        { "--out", png, "--program", "9" },
        { "--out", png, "--set", "nope=1" },
        { "--out", png, "--set", "volume=loud" },
        { "--out", png, "--notes", "60,300" },
        { "--out", dir.getChildFile ("missing/x.png").getFullPathName() },
        { "--out", png, "--bogus", "1" },
    };

    for (const auto& arguments : cases)
    {
        const auto result = run (arguments);
        // The failure contract: exit code 1, stderr starting with the tool's prefix, a single line
        // once trimmed, and no file left at x.png.
        EXPECT_EQ (result.exitCode, 1) << arguments.joinIntoString (" ");
        EXPECT_TRUE (result.err.startsWith ("quor-snapshot: ")) << result.err;
        EXPECT_EQ (result.err.trim().indexOfChar ('\n'), -1) << result.err;
        EXPECT_FALSE (juce::File (png).exists());
    }
}
