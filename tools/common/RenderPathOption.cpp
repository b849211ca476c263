/*
 * Forces the engine's render path named by QUOR_RENDER_PATH; when the engine refuses that name,
 * returns one line listing the available paths.
 */
#include "RenderPathOption.h"

#include "engine/RenderPath.h"

juce::String forceRenderPathFromEnvironment()
{
    const auto requested = juce::SystemStats::getEnvironmentVariable ("QUOR_RENDER_PATH", {});
    if (requested.isEmpty() || engine::forceRenderPath (requested.toStdString()))
        return {};

    return "QUOR_RENDER_PATH=" + requested + " names no render path of this build on this CPU (there are: "
           + juce::String (engine::renderPathNames()) + ")";
}
