// Which code renders the voices: what a test, a tool or the environment forces is what runs; an
// unknown path is refused; the shipped plug-in takes no path from its host's environment.

#include "support/RenderHarness.h"

#include "RenderPathOption.h"
#include "engine/RenderPath.h"
#include "engine/VectorKernels.h"

#include <gtest/gtest.h>

#include <algorithm>

TEST (RenderPath, ThePathOfTheRunIsThePathThatRenders)
{
    // QUOR_RENDER_PATH when the run forces one (see tests/CMakeLists.txt), otherwise the widest
    // vector target, as in the plug-in.
    const auto forced = juce::SystemStats::getEnvironmentVariable ("QUOR_RENDER_PATH", {});
    const juce::String expected = forced.isNotEmpty() ? forced : engine::vectorTargets().front().name;

    auto processor = test::makeProcessor();
    test::render (*processor, { test::noteOn (0, 60), test::noteOn (0, 64) }, 1024);
    EXPECT_EQ (juce::String (engine::lastRenderedPath()), expected);
}

TEST (RenderPath, EveryNamedPathRendersAndAnUnknownOneIsRefused)
{
    std::vector<std::string> names { "reference" };
    for (const auto& target : engine::vectorTargets())
        names.push_back (target.name);

    for (const auto& name : names)
    {
        ASSERT_TRUE (engine::forceRenderPath (name)) << name;
        auto processor = test::makeProcessor();
        test::render (*processor, { test::noteOn (0, 60) }, 512);
        EXPECT_EQ (std::string (engine::lastRenderedPath()), name);

        EXPECT_FALSE (engine::forceRenderPath ("AVX9")) << "an unknown name";
        EXPECT_FALSE (engine::forceRenderPath ("")) << "no name";
        test::render (*processor, { test::noteOn (0, 60) }, 512);
        EXPECT_EQ (std::string (engine::lastRenderedPath()), name) << "a refused name changes nothing";
    }

    engine::resetRenderPath();
    EXPECT_EQ (forceRenderPathFromEnvironment(), juce::String()) << "back to the run's own path";
}

#if defined(QUOR_SHIPPED_BINARIES)
TEST (RenderPath, TheShippedPlugInAndAppReadNoPathFromTheEnvironment)
{
    // The variable's name is not even in them: only the tools and tests read it.
    for (const auto* path : { QUOR_SHIPPED_BINARIES })
    {
        juce::MemoryBlock bytes;
        ASSERT_TRUE (juce::File (juce::CharPointer_UTF8 (path)).loadFileAsData (bytes)) << path;
        const juce::String name ("QUOR_RENDER_PATH");
        const auto* begin = static_cast<const char*> (bytes.getData());
        EXPECT_EQ (std::search (begin, begin + bytes.getSize(), name.toRawUTF8(), name.toRawUTF8() + name.length()),
                   begin + bytes.getSize())
            << path;
    }
}
#endif
