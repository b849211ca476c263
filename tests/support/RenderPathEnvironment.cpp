// QUOR_RENDER_PATH forces the render path for the whole test run, as it does for the tools: the
// processor tests run again on the SSE2 baseline this way (see tests/CMakeLists.txt). A name this
// build and CPU do not have ends the run at once instead of testing another path unnoticed.

#include "RenderPathOption.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <iostream>

namespace
{
class ForcedRenderPath final : public testing::Environment
{
    void SetUp() override
    {
        if (const auto error = forceRenderPathFromEnvironment(); error.isNotEmpty())
        {
            std::cerr << error.toStdString() << std::endl;
            std::_Exit (EXIT_FAILURE); // at once: the message loop still runs on the main thread
        }
    }
};

[[maybe_unused]] const auto* const forcedRenderPath = testing::AddGlobalTestEnvironment (new ForcedRenderPath());
} // namespace
